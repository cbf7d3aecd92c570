/*
 * Appends fields to one growing buffer in COPY's text form. Each field method first calls
 * separate, which puts a tab before every field but a row's first. end closes the row with a
 * newline and counts it.
 */
#include "store/team/PgCopyRows.h"

PgCopyRows &PgCopyRows::text(const QString &value)
{
    separate();
    QByteArray utf8 = value.toUtf8();
    if (const qsizetype nul = utf8.indexOf('\0'); nul >= 0)
        utf8.truncate(nul);
    // Bytes are escaped one by one, so a field holding a, a tab and b goes in as a, \t and b, and
    // stays one field.
    for (const char c : std::as_const(utf8)) {
        switch (c) {
        case '\\':
            m_data.append("\\\\");
            break;
        case '\t':
            m_data.append("\\t");
            break;
        case '\n':
            m_data.append("\\n");
            break;
        case '\r':
            m_data.append("\\r");
            break;
        default:
            m_data.append(c);
        }
    }
    return *this;
}

PgCopyRows &PgCopyRows::number(std::int64_t value)
{
    separate();
    m_data.append(QByteArray::number(qlonglong(value)));
    return *this;
}

PgCopyRows &PgCopyRows::boolean(bool value)
{
    separate();
    m_data.append(value ? "t" : "f");
    return *this;
}

PgCopyRows &PgCopyRows::null()
{
    separate();
    m_data.append("\\N");
    return *this;
}

void PgCopyRows::end()
{
    m_data.append('\n');
    m_rowStarted = false;
    ++m_rows;
}

void PgCopyRows::clear()
{
    m_data.clear();
    m_rows = 0;
    m_rowStarted = false;
}

void PgCopyRows::separate()
{
    // m_rowStarted tells a row's first field from the rest; end and clear reset it.
    if (m_rowStarted)
        m_data.append('\t');
    m_rowStarted = true;
}
