#pragma once

#include <QString>
#include <QTest>

// Domains as users type or paste them, and what every way in (the domain
// box, the list dialog, the command line) makes of them: the cleaned
// domain, or nothing ("ignored": a blank line or a comment; "refused": no
// domain at all).
namespace domaininputs {

inline void addRows()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("status"); // kept, changed, ignored, refused
    QTest::addColumn<QString>("cleaned");
    const auto row = [](const char *name, const QString &input, const char *status,
                        const QString &cleaned) {
        QTest::newRow(name) << input << QString::fromLatin1(status) << cleaned;
    };
    row("clean", "www.example.com", "kept", "www.example.com");
    row("blanks around", "  www.example.com\t", "kept", "www.example.com");
    row("scheme and path", "http://www.example.com/path", "changed", "www.example.com");
    row("scheme, capitals, slash", "https://www.Example.com/", "changed", "www.example.com");
    row("user, port, query, fragment", "https://u:p@shop.example.com:8443/a?b=1#c", "changed",
        "shop.example.com");
    row("capitals", "WWW.EXAMPLE.ORG", "changed", "www.example.org");
    row("backslash path", "example.com\\blog", "changed", "example.com");
    row("comma from a file", "example.com,", "changed", "example.com");
    row("full-width semicolon", QStringLiteral("example.com；"), "changed", "example.com");
    row("trailing dot", "example.com.", "changed", "example.com");
    row("international name", QStringLiteral("中文.com"), "kept", QStringLiteral("中文.com"));
    row("blank", "   ", "ignored", "");
    row("comment", "# my sites", "ignored", "");
    row("space inside", "a b.com", "refused", "");
    row("one label", "localhost", "refused", "");
    row("leading hyphen", "-bad.example.com", "refused", "");
    row("scheme alone", "http://", "refused", "");
}

} // namespace domaininputs
