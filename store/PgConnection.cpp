/*
 * Wraps libpq for the team store. PgConnection opens a session with the program's defaults, runs
 * parameterised statements and COPY loads, and throws StoreError or StoreOpenError carrying
 * libpq's text. PgResult reads a result's fields back as text, integers or flags. PgCopyRows
 * builds the tab-separated text that a COPY takes. Before a failed connection is reported, the
 * address is cut into the parts libpq reads, so that every password it holds, raw and
 * percent-decoded, is replaced by "***". After each statement the session records whether it was
 * idle, and the next statement remakes a lost session only then.
 */
#include "PgConnection.h"

#include "query/Wording.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <vector>

namespace {

// The address cut where libpq reads it, its passwords set apart.
struct Parts
{
    // The address as it may be shown: the scheme, the user name and the rest kept, each password
    // taken out.
    QString shown;
    // Every password text the address holds, as written and decoded: taken
    // out of libpq's own messages, which may quote a part of the address.
    QStringList secrets;
};

// Adds the text, and also its percent-decoded form when that differs and is not empty; an empty
// text adds nothing. Example: "p%40ss" adds "p%40ss" and "p@ss".
void addSecret(QStringList &secrets, const QString &raw)
{
    if (raw.isEmpty())
        return;
    secrets << raw;
    const QString decoded = QUrl::fromPercentEncoding(raw.toUtf8());
    if (decoded != raw && !decoded.isEmpty())
        secrets << decoded;
}

Parts uriParts(const QString &address, qsizetype schemeEnd)
{
    Parts parts;
    parts.shown = address.left(schemeEnd);
    qsizetype rest = schemeEnd;
    // As libpq reads it: a user part ends at the first '@' before any '/'.
    for (qsizetype i = schemeEnd; i < address.size() && address[i] != u'/'; ++i) {
        if (address[i] != u'@')
            continue;
        // The user part runs from the scheme to this '@'; its text after the first ':' is the
        // password.
        QString user = address.mid(schemeEnd, i - schemeEnd);
        if (const qsizetype colon = user.indexOf(u':'); colon >= 0) {
            addSecret(parts.secrets, user.mid(colon + 1));
            user.truncate(colon);
        }
        // A user name that holds the word "password" is kept as a secret and left out of what is
        // shown.
        if (user.contains(QLatin1String("password"), Qt::CaseInsensitive)) {
            addSecret(parts.secrets, user);
            user.clear();
        }
        if (!user.isEmpty())
            parts.shown += user + u'@';
        // The tail begins after the '@'. With no '@' before the first '/', rest stays at schemeEnd
        // and everything after the scheme is the tail.
        rest = i + 1;
        break;
    }
    QString tail = address.mid(rest);
    if (const qsizetype query = tail.indexOf(u'?'); query >= 0) {
        QStringList kept;
        const QStringList pairs = tail.mid(query + 1).split(u'&');
        for (const QString &pair : pairs) {
            const qsizetype equals = pair.indexOf(u'=');
            // The key is decoded, so an encoded "password" counts too. A pair without '=' is all
            // key, because left(-1) gives the whole pair, and a bare "password" is dropped without
            // adding a secret.
            const QString key = QUrl::fromPercentEncoding(pair.left(equals).toUtf8());
            if (key.trimmed().compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
                addSecret(parts.secrets, equals >= 0 ? pair.mid(equals + 1) : QString());
            else
                kept << pair;
        }
        // The query is put back only with the pairs kept, so an address whose only pair was a
        // password loses its '?'.
        tail.truncate(query);
        if (!kept.isEmpty())
            tail += u'?' + kept.join(u'&');
    }
    parts.shown += tail;
    return parts;
}

// For the keyword=value form. Example: "host=h password='a\'b' dbname=d" is shown as "host=h
// dbname=d", because the match takes the space before it. The secrets are "'a\'b'" as written and
// "a'b" as libpq reads it.
Parts keywordParts(const QString &address)
{
    // password = value, the value bare or in single quotes with \ escapes.
    static const QRegularExpression password(
        QStringLiteral(R"((^|\s)password\s*=\s*('(?:[^'\\]|\\.)*'?|\S*))"),
        QRegularExpression::CaseInsensitiveOption);
    Parts parts;
    parts.shown = address;
    QRegularExpressionMatch match;
    // The text is matched again from its start after each removal. Each match removes at least
    // "password=", so the loop ends.
    while ((match = password.match(parts.shown)).hasMatch()) {
        QString value = match.captured(2);
        if (value.startsWith(u'\'')) {
            // A value whose closing quote is missing is taken to its end. The size check makes a
            // lone "'" an empty value rather than chopping it twice.
            value = value.mid(1).chopped(value.endsWith(u'\'') && value.size() > 1 ? 1 : 0);
            value.replace(QLatin1String("\\'"), QLatin1String("'"));
            value.replace(QLatin1String("\\\\"), QLatin1String("\\"));
        }
        addSecret(parts.secrets, match.captured(2));
        addSecret(parts.secrets, value);
        parts.shown.remove(match.capturedStart(0), match.capturedLength(0));
    }
    parts.shown = parts.shown.trimmed();
    return parts;
}

// The scheme is compared ignoring case; any other text is read as keyword form.
Parts partsOf(const QString &address)
{
    for (const QLatin1String scheme :
         {QLatin1String("postgresql://"), QLatin1String("postgres://")}) {
        if (address.startsWith(scheme, Qt::CaseInsensitive))
            return uriParts(address, scheme.size());
    }
    return keywordParts(address);
}

// Secrets are replaced in the order given. The constructor sorts them longest first, so that a
// secret holding a shorter one is replaced whole.
QString withoutSecrets(QString text, const QStringList &secrets)
{
    for (const QString &secret : secrets)
        text.replace(secret, QLatin1String("***"));
    return text;
}

// libpq ends its messages with a line break.
std::string messageOf(const char *text)
{
    return QString::fromUtf8(text).trimmed().toStdString();
}

// Drops every notice; the constructor installs it.
void ignoreNotice(void *, const char *) {}

} // namespace

// Appends a field in COPY's text format. Backslash, tab, newline and carriage return become
// escapes, so that they cannot end the field or the row. The text stops at its first NUL byte,
// which that format cannot carry. Example: a, tab, b becomes a, backslash, t, b.
PgCopyRows &PgCopyRows::text(const QString &value)
{
    separate();
    QByteArray utf8 = value.toUtf8();
    if (const qsizetype nul = utf8.indexOf('\0'); nul >= 0)
        utf8.truncate(nul);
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
    // \N is COPY's null, kept apart from an empty field, which is written as nothing between tabs.
    m_data.append("\\N");
    return *this;
}

// The next field starts a new row, with no tab before it. m_rows counts the rows ended.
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

// Writes a tab before every field except a row's first. m_rowStarted stays true from that field
// until end() or clear().
void PgCopyRows::separate()
{
    if (m_rowStarted)
        m_data.append('\t');
    m_rowStarted = true;
}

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

// A null field gives a null QString, and an empty value gives an empty text that is not null, so
// callers can tell the two apart with isNull; value() makes the same split with an optional.
QString PgResult::text(int row, int column) const
{
    if (isNull(row, column))
        return {};
    const QByteArrayView utf8 = bytes(row, column);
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

// Decimal digits are read with from_chars. An empty or non-numeric field, which includes a null
// one, leaves 0, because from_chars does not touch the number when it fails.
std::int64_t PgResult::integer(int row, int column) const
{
    const QByteArrayView digits = bytes(row, column);
    std::int64_t number = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), number);
    return number;
}

bool PgResult::boolean(int row, int column) const
{
    // Only "t" is true; a null field reads as false.
    return bytes(row, column) == "t";
}

std::int64_t PgResult::affected() const
{
    // libpq gives an empty text for a command that reports no count, and that reads as 0.
    const char *count = PQcmdTuples(m_result.get());
    std::int64_t number = 0;
    std::from_chars(count, count + std::strlen(count), number);
    return number;
}

QByteArray PgResult::command() const
{
    return QByteArray(PQcmdStatus(m_result.get()));
}

void PgConnection::Finish::operator()(pg_conn *connection) const
{
    PQfinish(connection);
}

PgConnection::PgConnection(const QString &address)
{
    const QByteArray conninfo = address.toUtf8();
    // The address is read whole (expand_dbname): what it names wins over
    // the defaults before it (a server that does not answer is given up
    // after a while rather than waited for as long as the network would),
    // and the encoding after it wins over one it names, since every text
    // here is UTF-8.
    std::vector<const char *> keywords = {"application_name"};
    std::vector<const char *> values = {"talvexa"};
    // Parameters passed here win over the environment, so the 15-second limit is added only when
    // PGCONNECT_TIMEOUT does not set one.
    if (qEnvironmentVariableIsEmpty("PGCONNECT_TIMEOUT")) {
        keywords.push_back("connect_timeout");
        values.push_back("15");
    }
    // Both arrays end with a null pointer, as PQconnectdbParams needs. The last argument, 1, makes
    // dbname's value be read as a whole address.
    keywords.insert(keywords.end(), {"dbname", "client_encoding", nullptr});
    values.insert(values.end(), {conninfo.constData(), "UTF8", nullptr});
    m_conn.reset(PQconnectdbParams(keywords.data(), values.data(), 1));
    if (!m_conn)
        throw StoreOpenError("out of memory connecting to the server");
    if (PQstatus(m_conn.get()) != CONNECTION_OK) {
        const Parts parts = partsOf(address);
        QStringList secrets = parts.secrets;
        // libpq may have used the environment's password, so it is taken out of the message too.
        addSecret(secrets, qEnvironmentVariable("PGPASSWORD"));
        // The longer first, so that none is left half replaced.
        std::sort(secrets.begin(), secrets.end(),
                  [](const QString &a, const QString &b) { return a.size() > b.size(); });
        const QString message =
            withoutSecrets(QString::fromUtf8(PQerrorMessage(m_conn.get())).trimmed(), secrets);
        throw StoreOpenError("cannot connect to " + parts.shown.toStdString() + ": " +
                             message.toStdString());
    }
    // Notices (a table there already, skipped) are not errors, and nobody
    // reads the terminal they would go to.
    PQsetNoticeProcessor(m_conn.get(), ignoreNotice, nullptr);
    // Times are read back in the one form the program parses.
    run("select set_config('datestyle', 'ISO, YMD', false)");
}

PgConnection::~PgConnection() = default;

PgResult PgConnection::run(const char *sql, std::initializer_list<PgValue> parameters)
{
    return run(sql, parameters.begin(), int(parameters.size()));
}

// Parameters go in text form with no types given, so the server infers them; results come back as
// text.
PgResult PgConnection::run(const char *sql, const PgValue *parameters, int count)
{
    // A session the server ended while no transaction was open is made
    // again: nothing of this connection's was under way in it.
    if (PQstatus(m_conn.get()) == CONNECTION_BAD && m_idle)
        reconnectIfLost();
    std::vector<const char *> values;
    values.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        values.push_back(parameters[i].data());
    std::unique_ptr<pg_result, PgResult::Clear> result(
        PQexecParams(m_conn.get(), sql, count, nullptr, values.data(), nullptr, nullptr, 0));
    // This runs before the result is checked, so a session lost in this statement is reported as
    // lost even when the result is missing or an error.
    afterStatement();
    if (!result)
        throw StoreError(messageOf(PQerrorMessage(m_conn.get())));
    const ExecStatusType status = PQresultStatus(result.get());
    // Only commands and queries are accepted here. A COPY, which answers with another status, goes
    // through copyIn.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw StoreError(messageOf(PQresultErrorMessage(result.get())));
    return PgResult(std::move(result));
}

// m_idle holds whether the last statement left no transaction open. run and copyIn remake a lost
// session only when it is true. Example: after "begin", m_idle is false; if the session is then
// lost, it stays false and the next statement does not reconnect.
void PgConnection::afterStatement()
{
    // A session lost in this statement leaves what was open before it.
    if (PQstatus(m_conn.get()) != CONNECTION_BAD)
        m_idle = PQtransactionStatus(m_conn.get()) == PQTRANS_IDLE;
    if (PQstatus(m_conn.get()) == CONNECTION_BAD)
        throw StoreError(wording::say("与团队数据库的连接中断了，下次读写时会重新连接：%1",
                                      "The connection to the team store was lost; it is made "
                                      "again at the next read or write: %1")
                             .arg(QString::fromStdString(messageOf(PQerrorMessage(m_conn.get()))))
                             .toStdString());
}

// sql must start a COPY from standard input; any other answer throws. After the data, the server's
// result error is raised first, and a failed send after it.
void PgConnection::copyIn(const char *sql, const PgCopyRows &rows)
{
    if (PQstatus(m_conn.get()) == CONNECTION_BAD && m_idle)
        reconnectIfLost();
    pg_conn *conn = m_conn.get();
    std::unique_ptr<pg_result, PgResult::Clear> started(PQexec(conn, sql));
    afterStatement();
    if (!started)
        throw StoreError(messageOf(PQerrorMessage(conn)));
    if (PQresultStatus(started.get()) != PGRES_COPY_IN)
        throw StoreError(messageOf(PQresultErrorMessage(started.get())));
    // In pieces of a size libpq takes (an int), its buffer sent as it
    // fills.
    constexpr qsizetype Piece = qsizetype(1) << 20;
    const QByteArrayView data = rows.data();
    bool sent = true;
    // Example: 2.5 MiB goes as 1 MiB, 1 MiB and 0.5 MiB; the loop stops at the first piece that
    // fails.
    for (qsizetype at = 0; sent && at < data.size(); at += Piece)
        sent = PQputCopyData(conn, data.data() + at, int(std::min(Piece, data.size() - at))) == 1;
    // A copy whose data could not all be sent is ended as failed: nothing
    // of it is kept.
    if (PQputCopyEnd(conn, sent ? nullptr : "the rows could not all be sent") != 1)
        sent = false;
    // The first result after the copy's end is its outcome.
    std::unique_ptr<pg_result, PgResult::Clear> result(PQgetResult(conn));
    // Whatever else the server answered is read, so that the connection
    // is ready for the next statement.
    while (pg_result *more = PQgetResult(conn))
        PQclear(more);
    afterStatement();
    if (!result)
        throw StoreError(messageOf(PQerrorMessage(conn)));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        throw StoreError(messageOf(PQresultErrorMessage(result.get())));
    if (!sent)
        throw StoreError(messageOf(PQerrorMessage(conn)));
}

// Any exception, including one from commit, leads to a rollback and is rethrown unchanged. A
// StoreError from the rollback itself is swallowed, so the first error is the one that reaches the
// caller.
void PgConnection::transaction(const std::function<void()> &work)
{
    run("begin");
    try {
        work();
        run("commit");
    } catch (...) {
        try {
            run("rollback");
        } catch (const StoreError &) {
            // The server undoes what a lost session left open.
        }
        throw;
    }
}

// PQreset reopens the session with the same parameters. A new session has no transaction, so it
// counts as idle.
void PgConnection::reconnectIfLost()
{
    if (PQstatus(m_conn.get()) == CONNECTION_OK)
        return;
    PQreset(m_conn.get());
    if (PQstatus(m_conn.get()) != CONNECTION_OK)
        throw StoreError(messageOf(PQerrorMessage(m_conn.get())));
    m_idle = true;
}

bool PgConnection::inTransaction() const
{
    // Every status but idle counts, including active, failed and unknown.
    return PQtransactionStatus(m_conn.get()) != PQTRANS_IDLE;
}

int PgConnection::socket() const
{
    return PQsocket(m_conn.get());
}

// libpq quotes the channel as an identifier, so any text becomes one name. Its buffer is freed
// with PQfreemem.
void PgConnection::listen(const QString &channel)
{
    const QByteArray name = channel.toUtf8();
    std::unique_ptr<char, decltype(&PQfreemem)> quoted(
        PQescapeIdentifier(m_conn.get(), name.constData(), std::size_t(name.size())), &PQfreemem);
    if (!quoted)
        throw StoreError(messageOf(PQerrorMessage(m_conn.get())));
    run(std::string("listen ") + quoted.get());
}

QList<QString> PgConnection::takeNotifications()
{
    // Reads what the server has already sent without waiting, then takes each queued
    // notification's payload in the order it arrived; empty when there is none.
    if (PQconsumeInput(m_conn.get()) == 0)
        throw StoreError(messageOf(PQerrorMessage(m_conn.get())));
    QList<QString> payloads;
    while (PGnotify *notice = PQnotifies(m_conn.get())) {
        payloads << QString::fromUtf8(notice->extra);
        PQfreemem(notice);
    }
    return payloads;
}

QString PgConnection::withoutPassword(const QString &address)
{
    // The same cut that a failed connection's message shows.
    return partsOf(address).shown;
}

QHash<QString, QString> PgConnection::parametersOf(const QString &address)
{
    char *error = nullptr;
    // Parsed with libpq's own parser, which fills in no defaults, so only the options the address
    // sets have values.
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(
        PQconninfoParse(address.toUtf8().constData(), &error), PQconninfoFree);
    if (!options) {
        const std::unique_ptr<char, decltype(&PQfreemem)> owned(error, PQfreemem);
        const QString message = error ? QString::fromUtf8(error).trimmed() : QString();
        throw StoreError("the address does not read: " +
                         withoutSecrets(message, partsOf(address).secrets).toStdString());
    }
    QHash<QString, QString> parameters;
    for (const PQconninfoOption *option = options.get(); option->keyword; ++option) {
        // Each option with a value except the password, keyed by libpq's keyword.
        if (option->val && std::strcmp(option->keyword, "password") != 0)
            parameters.insert(QString::fromUtf8(option->keyword), QString::fromUtf8(option->val));
    }
    return parameters;
}
