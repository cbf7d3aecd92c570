#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

struct pg_result;

// One parameter of a statement: text (UTF-8), a number, or null. Values
// travel apart from the statement's text, so nothing in them is ever read
// as SQL.
class PgValue
{
public:
    PgValue(std::nullopt_t) {}
    PgValue(const QString &text) : m_text(text.toUtf8()) {}
    PgValue(const char *text) : m_text(QByteArray(text)) {}
    PgValue(std::int64_t number) : m_text(QByteArray::number(qlonglong(number))) {}
    PgValue(int number) : m_text(QByteArray::number(number)) {}
    PgValue(bool value) : m_text(value ? "true" : "false") {}
    PgValue(const std::optional<QString> &text)
    {
        if (text)
            m_text = text->toUtf8();
    }

    // Null when the value is SQL null.
    const char *data() const { return m_text ? m_text->constData() : nullptr; }

private:
    std::optional<QByteArray> m_text;
};

// The rows a statement returned, read by 0-based row and column. Values
// come as the server writes them in text.
class PgResult
{
public:
    int rows() const;
    int columns() const;
    bool isNull(int row, int column) const;
    // Null (QString::isNull) for SQL null; empty but not null for ''.
    QString text(int row, int column) const;
    std::optional<QString> value(int row, int column) const;
    std::int64_t integer(int row, int column) const;
    // 't' or 'f', as the server writes a boolean.
    bool boolean(int row, int column) const;
    // The value's UTF-8 bytes, valid as long as this result.
    QByteArrayView bytes(int row, int column) const;
    // How many rows an INSERT, UPDATE or DELETE touched.
    std::int64_t affected() const;
    // The server's tag of what was done ("COMMIT", or "ROLLBACK" for a
    // commit of a transaction a failed statement had already undone).
    QByteArray command() const;

private:
    friend class PgConnection;
    struct Clear
    {
        void operator()(pg_result *result) const;
    };
    explicit PgResult(std::unique_ptr<pg_result, Clear> result) : m_result(std::move(result)) {}
    std::unique_ptr<pg_result, Clear> m_result;
};
