// Comparing names the way the user expects: case-insensitively, in the
// order of the user's locale.
#pragma once

#include <string>
#include <vector>

// True when a sorts before b (UTF-8 texts). Names the locale treats as equal
// are ordered by their bytes, so sorting with it is deterministic.
bool NameLessLocale(const std::string& a, const std::string& b);

// Sorts names with NameLessLocale's order (one collator for the whole sort).
void SortNamesLocale(std::vector<std::string>& names);

// Case-insensitive equality of two UTF-8 texts (full Unicode case folding).
bool SameTextNoCase(const std::string& a, const std::string& b);
