#pragma once

#include "store/StoreError.h"
#include "store/team/PgCopyRows.h"
#include "store/team/PgResult.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

struct pg_conn;

// One connection to a PostgreSQL server, named by libpq's connection
// string or URI (postgresql://…) with everything libpq reads there and in
// its environment (PGPASSWORD, ~/.pgpass, PGSSLMODE…). The password is
// libpq's alone: no message of this class shows it. A connection is used
// from one thread at a time.
//
// No call waits on the server for ever: a server that stops answering
// (its processes stopped, the network cut without a word) fails the
// statement after replyWait() with "团队数据库没有回应…", and the
// connection is made again at the next read or write.
class PgConnection
{
public:
    // How long a statement's answer, or a connection's, is waited for.
    // Process-wide; 10 s unless set.
    static void setReplyWait(std::chrono::milliseconds wait);
    static std::chrono::milliseconds replyWait();
    // Every wait on any server ends within `within` from now, and none
    // waits afterwards: for a process that is ending. Safe in a signal
    // handler. resumeWaiting undoes it.
    static void stopWaitingWithin(std::chrono::milliseconds within) noexcept;
    static void resumeWaiting() noexcept;

    // Work that may rightly keep the server busy for long (building a
    // store's derived rows, waiting for another opening that does)
    // waits up to `wait` for each answer while the guard lives.
    class LongWork
    {
    public:
        LongWork(PgConnection &db, std::chrono::milliseconds wait);
        ~LongWork();
        LongWork(const LongWork &) = delete;
        LongWork &operator=(const LongWork &) = delete;

    private:
        PgConnection &m_db;
        std::optional<std::chrono::milliseconds> m_before;
    };

    // Throws StoreOpenError, naming the address without its password, when
    // the server cannot be reached or refuses the login or the database.
    explicit PgConnection(const QString &address);
    ~PgConnection();
    PgConnection(const PgConnection &) = delete;
    PgConnection &operator=(const PgConnection &) = delete;

    // Runs one statement; `sql` holds $1, $2… where the parameters go.
    // Throws StoreError with the server's message when it fails.
    PgResult run(const char *sql, std::initializer_list<PgValue> parameters = {});
    PgResult run(const std::string &sql, std::initializer_list<PgValue> parameters = {})
    {
        return run(sql.c_str(), parameters);
    }
    // The same with parameters gathered beforehand.
    PgResult run(const char *sql, const PgValue *parameters, int count);

    // Runs COPY … FROM STDIN (`sql`) with the rows: one statement, however
    // many they are. Throws StoreError with the server's message when it
    // fails.
    void copyIn(const char *sql, const PgCopyRows &rows);

    // Whether a transaction is open on this connection.
    bool inTransaction() const;
    // Runs `work` in a transaction of its own: committed when it returns,
    // rolled back when it throws (and the error thrown on).
    void transaction(const std::function<void()> &work);
    // Connects again when the server went away (restarted, the network
    // cut), as the connection was first made; throws StoreError when it
    // still cannot. Only between transactions: what one under way had
    // done went with the old session.
    void reconnectIfLost();

    // Notifications: the connection's socket, to wait on; `listen` asks
    // for those of the channel; `takeNotifications` reads what has come
    // and gives the payloads, in the order the server sent them (commit
    // order). Throws StoreError when the connection is lost.
    int socket() const;
    void listen(const QString &channel);
    QList<QString> takeNotifications();

    // The one form an address is shown, kept or passed on in: as given,
    // with what libpq reads as a secret taken out (the password of the
    // user part, password= and sslpassword= of a URI's query or of a
    // key=value string), checked by reading it again as libpq does. An
    // address that does not read, or that holds a password libpq would
    // read as a host, a port or a database (an unencoded '/' or '@' in it),
    // shows as its scheme and "…" alone.
    static QString withoutPassword(const QString &address);
    // Whether the address reads, and shows as more than "…".
    static bool reads(const QString &address);
    // The password libpq reads in the address; empty when none.
    static QString passwordOf(const QString &address);
    // Whether `text` is a key=value connection string ("host=… dbname=…").
    static bool isKeywordString(const QString &text);
    // What libpq reads in the address (host, port, dbname, user…), by
    // keyword, the secrets left out. Throws StoreError when it does not
    // read as an address.
    static QHash<QString, QString> parametersOf(const QString &address);

private:
    using Clock = std::chrono::steady_clock;
    using ResultPtr = std::unique_ptr<pg_result, PgResult::Clear>;
    // Connects (again) with the options the connection was made with,
    // waiting at most the connection's allowance; throws StoreError.
    void connect();
    // Whether there is a session to send to.
    bool alive() const;
    // Before a statement: a session lost between transactions is made
    // again; one lost inside a transaction is told.
    void ensureSession();
    // Sends what libpq still holds and reads until an answer is whole;
    // gives the last result (the first that failed), or the copy's start.
    // Drops the session and throws when the server stays silent.
    ResultPtr awaitResult();
    // Waits for the socket, within `deadline` and any stop; drops the
    // session and throws when neither came.
    void awaitSocket(bool forWrite, Clock::time_point deadline);
    [[noreturn]] void giveUp(bool stopped);
    std::chrono::milliseconds allowance() const;
    std::string lost() const;
    // libpq's message, trimmed, with the address's secrets masked.
    std::string said(const char *text) const;
    // A failed statement in the user's language, the server's words after.
    std::string serverSaid(const char *text) const;

    struct Finish
    {
        void operator()(pg_conn *connection) const;
    };
    // After a statement: notes whether a transaction is left open, and
    // throws when the session was lost in it.
    void afterStatement();
    std::unique_ptr<pg_conn, Finish> m_conn;
    QByteArray m_conninfo;
    QString m_shown;
    std::optional<std::chrono::milliseconds> m_longWait;
    // No transaction was open after the last statement: a session lost
    // since took nothing under way with it.
    bool m_idle = true;
    QStringList m_secrets;
};
