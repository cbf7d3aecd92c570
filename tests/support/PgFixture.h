#pragma once

#include "store/team/PgConnection.h"

#include <QString>
#include <QTest>
#include <QUrl>
#include <QUuid>

// The address of the PostgreSQL server the tests may use (scripts/test.sh
// starts a throwaway one: scripts/pg-throwaway.sh), empty when none.
inline QString pgTestAddress()
{
    return qEnvironmentVariable("TALVEXA_TEST_POSTGRES");
}

// Skips the test function when no server is given, so that a developer
// without one can still run everything else.
#define TALVEXA_REQUIRE_POSTGRES()                                                                 \
    do {                                                                                           \
        if (pgTestAddress().isEmpty())                                                             \
            QSKIP("TALVEXA_TEST_POSTGRES is not set: no PostgreSQL server to test against "        \
                  "(scripts/test.sh starts one with scripts/pg-throwaway.sh)");                    \
    } while (false)

// The address with one more libpq parameter (key=value, URI-encoded).
inline QString pgWithParameter(const QString &address, const QString &parameter)
{
    if (address.startsWith(QLatin1String("postgres"), Qt::CaseInsensitive) &&
        address.contains(QLatin1String("://")))
        return address + (address.contains(u'?') ? u'&' : u'?') + parameter;
    const qsizetype equals = parameter.indexOf(u'=');
    QString value = QUrl::fromPercentEncoding(parameter.mid(equals + 1).toUtf8());
    value.replace(u'\\', QLatin1String("\\\\")).replace(u'\'', QLatin1String("\\'"));
    return address + u' ' + parameter.left(equals) + QLatin1String("='") + value + u'\'';
}

// A schema of its own on the test server, dropped with everything in it at
// the end: tests that share the database do not see each other's tables.
class PgSchema
{
public:
    PgSchema() : m_name(QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128))
    {
        // The name is made here of hex digits alone.
        PgConnection(pgTestAddress()).run("create schema " + m_name.toStdString());
    }
    ~PgSchema()
    {
        try {
            PgConnection(pgTestAddress()).run("drop schema " + m_name.toStdString() + " cascade");
        } catch (const StoreError &) {
            // A schema left behind goes with the throwaway server.
        }
    }
    PgSchema(const PgSchema &) = delete;
    PgSchema &operator=(const PgSchema &) = delete;

    const QString &name() const { return m_name; }
    // The test server's address working in this schema, with more of the
    // server's settings when given ("-c name=value").
    QString address(const QString &settings = {}) const
    {
        const QString options = QStringLiteral("-c search_path=") + m_name +
                                (settings.isEmpty() ? QString() : u' ' + settings);
        return pgWithParameter(pgTestAddress(),
                               QStringLiteral("options=") + QUrl::toPercentEncoding(options));
    }

private:
    QString m_name;
};
