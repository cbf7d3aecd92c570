#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

// Rows in the text form COPY … FROM STDIN reads: fields apart by tabs, a
// row a line, null as \N and the characters that would end a field or a
// row escaped. Text goes as a statement's parameter would: cut at a NUL.
class PgCopyRows
{
public:
    PgCopyRows &text(const QString &value);
    PgCopyRows &number(std::int64_t value);
    PgCopyRows &boolean(bool value);
    PgCopyRows &null();
    // Ends the row.
    void end();

    QByteArrayView data() const { return m_data; }
    std::int64_t rows() const { return m_rows; }
    void clear();

private:
    void separate();
    QByteArray m_data;
    std::int64_t m_rows = 0;
    bool m_rowStarted = false;
};
