/*
 * Reads a libpq result that a unique_ptr owns, its deleter calling PQclear. Every accessor reads
 * the text the server sent. text, value, integer and boolean all build on isNull and bytes.
 */
#include "store/team/PgResult.h"

#include <libpq-fe.h>

#include <charconv>
#include <cstring>

void PgResult::Clear::operator()(pg_result *result) const
{
    PQclear(result);
}

int PgResult::rows() const
{
    return PQntuples(m_result.get());
}

int PgResult::columns() const
{
    return PQnfields(m_result.get());
}

bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result.get(), row, column) == 1;
}

QByteArrayView PgResult::bytes(int row, int column) const
{
    return QByteArrayView(PQgetvalue(m_result.get(), row, column),
                          PQgetlength(m_result.get(), row, column));
}

QString PgResult::text(int row, int column) const
{
    if (isNull(row, column))
        return {};
    const QByteArrayView utf8 = bytes(row, column);
    // The empty literal is a non-null QString, so that '' stays distinct from SQL null, which
    // returns a null one above.
    if (utf8.isEmpty())
        return QStringLiteral(""); // empty, not null
    return QString::fromUtf8(utf8);
}

std::optional<QString> PgResult::value(int row, int column) const
{
    if (isNull(row, column))
        return std::nullopt;
    return text(row, column);
}

std::int64_t PgResult::integer(int row, int column) const
{
    const QByteArrayView digits = bytes(row, column);
    std::int64_t number = 0;
    // Parse errors are not checked: a null or non-numeric field gives 0, and parsing stops at the
    // first non-digit, so "42abc" gives 42.
    std::from_chars(digits.data(), digits.data() + digits.size(), number);
    return number;
}

bool PgResult::boolean(int row, int column) const
{
    return bytes(row, column) == "t";
}

std::int64_t PgResult::affected() const
{
    const char *count = PQcmdTuples(m_result.get());
    std::int64_t number = 0;
    // PQcmdTuples gives an empty string for a command that reports no row count, which reads as 0
    // here.
    std::from_chars(count, count + std::strlen(count), number);
    return number;
}

QByteArray PgResult::command() const
{
    return QByteArray(PQcmdStatus(m_result.get()));
}
