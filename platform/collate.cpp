/*
 * Compares and sorts UTF-8 names with a case-insensitive collator for the system locale, numeric
 * mode off, falling back to byte order on ties. NameLessLocale builds a new collator on each call.
 * SortNamesLocale builds one, converts each name to a QString once, sorts the pairs and moves the
 * names back.
 */
#include "platform/collate.h"

#include <QCollator>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <utility>

namespace {

QCollator MakeCollator()
{
    QCollator c(QLocale::system());
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setNumericMode(false);
    return c;
}

int CompareNames(const QCollator& c, const QString& qa, const std::string& a, const QString& qb,
                 const std::string& b)
{
    int r = c.compare(qa, qb);
    if (r != 0)
        return r;
    // Names the collator calls equal, such as "A" and "a", are ordered by their bytes ("A" first),
    // so the order is total and repeatable.
    return a.compare(b);
}

} // namespace

bool NameLessLocale(const std::string& a, const std::string& b)
{
    QCollator c = MakeCollator();
    return CompareNames(c, QString::fromStdString(a), a, QString::fromStdString(b), b) < 0;
}

void SortNamesLocale(std::vector<std::string>& names)
{
    QCollator c = MakeCollator();
    std::vector<std::pair<QString, std::string>> keyed;
    keyed.reserve(names.size());
    // Each name is moved out here and restored in sorted order by the loop below.
    for (std::string& n : names)
        keyed.emplace_back(QString::fromStdString(n), std::move(n));
    std::sort(keyed.begin(), keyed.end(), [&c](const auto& x, const auto& y) {
        return CompareNames(c, x.first, x.second, y.first, y.second) < 0;
    });
    for (size_t i = 0; i < names.size(); ++i)
        names[i] = std::move(keyed[i].second);
}

bool SameTextNoCase(const std::string& a, const std::string& b)
{
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
}
