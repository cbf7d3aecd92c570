#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>

// Domains as a user types or pastes them, cleaned in one place for the
// domain box, the list dialog and the command line: "https://user@WWW.
// Example.com:8080/path?q#f," becomes "www.example.com".
namespace domainname {

struct Cleaned
{
    enum Status
    {
        Kept,    // already clean
        Changed, // cleaned into `domain`
        Blank,   // nothing but blanks and separators
        Comment, // a line starting with '#'
        Refused, // still no host name once cleaned; `domain` is what was left
    };
    Status status = Blank;
    QString domain;
};

// Strips the scheme, user info, port, path, query and fragment, surrounding
// blanks, separators (, ; ， ；) and a trailing dot, and lowers the case. An
// international name keeps its own letters.
Cleaned clean(const QString &line);

// Whether `domain` is a host name of at least two labels (its ASCII form:
// letters, digits and inner hyphens, 1 to 63 a label, 253 in all).
bool isHostName(const QString &domain);

// Whether a name read from a store (where anyone may have written it) is
// one a list would hold had it been typed: cleaning finds a host name in
// it (a path after the host is kept, as older lists have them), and it
// holds nothing a terminal or a box would act on (line breaks, escapes)
// and is no longer than a list's line can be. Names that fail are not
// asked or shown.
bool isListName(const QString &name);
// The list's names that isListName refuses, each as it can be told
// (printable, cut short).
QStringList refusedNames(const QStringList &names);
// The longest name a list holds: a host name (253) and a path after it.
constexpr qsizetype MaxListName = 1024;

// A whole list cleaned: the domains to keep, in order and once each, and
// what was changed, ignored or refused, line by line (numbered from 1).
struct ListCleaning
{
    QStringList domains;
    QStringList changed; // "第 2 行：HTTP://A.com/ → a.com"
    QStringList ignored; // "第 3 行：空行", "第 4 行：注释", "第 5 行：与 a.com 重复"
    QStringList refused; // "第 6 行：“a b” 不是域名"
    QStringList told;    // the changed and ignored lines, in line order

    bool untouched() const { return changed.isEmpty() && ignored.isEmpty() && refused.isEmpty(); }
    // "已整理 3 行，忽略 2 行：…", or empty when every line was kept as it was.
    QString summary() const;
    // "2 行不是域名：…", or empty.
    QString refusal() const;
};
ListCleaning cleanList(const QStringList &lines);

// The largest list file read: far beyond any list of domains, and small
// enough that a device or a huge file given by mistake is refused at once.
constexpr qint64 MaxListBytes = qint64(16) * 1024 * 1024;

// Reads a list file (or standard input) whole, refusing one past
// MaxListBytes; returns why it failed, or an empty text.
QString readList(QIODevice &device, QByteArray &bytes);

} // namespace domainname
