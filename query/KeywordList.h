#pragma once

#include <QString>
#include <QStringList>

// The keywords a domain is ranked for, as a user types or pastes them,
// cleaned in one place for the window and the command line.
namespace keywordlist {

// The longest keyword kept, in characters.
constexpr int MaxLength = 64;

// Trimmed, each inner run of white space (the full-width space too) one
// space.
QString normalised(const QString &line);

// Whether two normalised keywords are one: Latin letters compare without
// their case, every other character as it is.
bool same(const QString &a, const QString &b);

// A whole list: the keywords to keep, in order and once each, or the lines
// refused (numbered from 1) when any is: then nothing is to be kept.
struct Cleaning
{
    QStringList keywords;
    QStringList refused; // "第 3 行：空行", "第 5 行：超过 64 个字"
    bool ok() const { return refused.isEmpty(); }
};
Cleaning clean(const QStringList &lines);

} // namespace keywordlist
