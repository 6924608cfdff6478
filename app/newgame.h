// A new game from a jigsaw file, and the start of play that follows it.
#pragma once

#include <cstdint>
#include <string>

struct TGame;

// Builds a new game from the jigsaw file at path with the choices in
// g.DlgJigP (as the open dialog examined the file). seedText is the seed
// panel's text, empty when the panel is hidden or empty: a whole number
// seeds the game, anything else is ignored. False when nothing was loaded
// (messages already shown).
bool OpenJigsaw(TGame& g, const std::string& path, const std::string& seedText = {});

// Opens a jigsaw file or a saved game by its extension (in any case) and
// starts play.
// False when nothing was opened.
bool StartGame(TGame& g, const std::string& path, const std::string& seedText = {});

// The start of play shared by new and reopened games: drawing order,
// thumbnail, pocket limits, the side on show, backgrounds, the interaction
// cleared, the commands enabled, the game unmodified.
void BeginPlay(TGame& g, int32_t first);

// Places the loose pieces of a window: on a shuffled grid, or at random.
void SpreadPieces(TGame& g, int32_t window, bool grid);

// The game from the picture in g.LoadBmp with g.CurJigP: the steps of a new
// game after the picture is read (seed fixed, cut, rotations, spread, looks,
// pockets). False when the cut was impossible.
bool BuildGameFromPicture(TGame& g);

// Recent files: the path moves to the top of the four entries. An entry
// for the same file (SamePath: case counts) moves up instead of a new one.
void AddRecent(TGame& g, const std::string& path);
// Menu captions and visibility of the recent-file items.
void UpdateRecentItems(TGame& g);

// Parses the seed panel's text: a whole number in the 32-bit range.
bool ParseSeed(const std::string& text, int32_t& seed);
