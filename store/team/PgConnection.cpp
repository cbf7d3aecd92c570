#include "store/team/PgConnection.h"

#include "store/team/PgConnectionAddress.h"

#include "query/Wording.h"

#include <QStringList>

#include <libpq-fe.h>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

using namespace pgaddress;

namespace {

using Options = std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)>;

void ignoreNotice(void *, const char *) {}

} // namespace

void PgConnection::Finish::operator()(pg_conn *connection) const
{
    PQfinish(connection);
}

namespace {

std::string cannotConnect(const QString &shown, const QString &why)
{
    return wording::say("无法连接团队数据库 %1：%2", "cannot connect to %1: %2")
        .arg(shown, why)
        .toStdString();
}

std::atomic<std::int64_t> g_replyWaitMs{10'000};
// When every wait ends (steady clock, ns since its epoch); max: never.
std::atomic<std::int64_t> g_stopAt{std::numeric_limits<std::int64_t>::max()};
static_assert(std::atomic<std::int64_t>::is_always_lock_free);

std::chrono::steady_clock::time_point stopAt()
{
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(g_stopAt.load()));
}

QString silent(std::chrono::milliseconds waited)
{
    return wording::say("团队数据库没有回应（已等 %1 秒）",
                        "the team store did not answer (waited %1 s)")
        .arg(QString::number(double(waited.count()) / 1000.0, 'g', 3));
}

} // namespace

void PgConnection::setReplyWait(std::chrono::milliseconds wait)
{
    g_replyWaitMs = std::max<std::int64_t>(wait.count(), 1);
}

std::chrono::milliseconds PgConnection::replyWait()
{
    return std::chrono::milliseconds(g_replyWaitMs.load());
}

void PgConnection::stopWaitingWithin(std::chrono::milliseconds within) noexcept
{
    // clock_gettime, under steady_clock, may be called in a signal handler.
    const std::int64_t at = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                (std::chrono::steady_clock::now() + within).time_since_epoch())
                                .count();
    std::int64_t was = g_stopAt.load();
    while (at < was && !g_stopAt.compare_exchange_weak(was, at)) {
    }
}

void PgConnection::resumeWaiting() noexcept
{
    g_stopAt = std::numeric_limits<std::int64_t>::max();
}

PgConnection::LongWork::LongWork(PgConnection &db, std::chrono::milliseconds wait)
    : m_db(db), m_before(db.m_longWait)
{
    m_db.m_longWait = std::max(wait, replyWait());
}

PgConnection::LongWork::~LongWork()
{
    m_db.m_longWait = m_before;
}

PgConnection::PgConnection(const QString &address)
{
    const Parts parts = partsOf(address);
    // Not even tried when shown as nothing: libpq's messages would quote
    // what it read as a host or a database, a password meant otherwise.
    if (!parts.readable)
        throw StoreOpenError(cannotConnect(parts.shown, unreadable()));
    m_shown = parts.shown;
    m_secrets = parts.secrets;
    if (const QString password = qEnvironmentVariable("PGPASSWORD"); !password.isEmpty())
        m_secrets << password;
    m_conninfo = forLibpq(address);
    try {
        connect();
    } catch (const StoreError &e) {
        throw StoreOpenError(e.what());
    }
}

std::chrono::milliseconds PgConnection::allowance() const
{
    return m_longWait.value_or(replyWait());
}

void PgConnection::connect()
{
    m_conn.reset();
    // The address is read whole (expand_dbname), and the encoding after it
    // wins over one it names, since every text here is UTF-8.
    const char *keywords[] = {"application_name", "dbname", "client_encoding", nullptr};
    const char *values[] = {"talvexa", m_conninfo.constData(), "UTF8", nullptr};
    m_conn.reset(PQconnectStartParams(keywords, values, 1));
    if (!m_conn)
        throw StoreError(cannotConnect(m_shown, wording::say("内存不足", "out of memory")));
    // Waited for as long as a statement's answer, unless the address or
    // PGCONNECT_TIMEOUT says otherwise (libpq takes less than 2 s as 2).
    std::chrono::milliseconds wait = replyWait() + std::chrono::milliseconds(5'000);
    if (const Options options(PQconninfo(m_conn.get()), PQconninfoFree); options) {
        for (const PQconninfoOption *option = options.get(); option->keyword; ++option) {
            if (std::strcmp(option->keyword, "connect_timeout") == 0 && option->val &&
                std::atoi(option->val) > 0)
                wait = std::chrono::seconds(std::max(2, std::atoi(option->val)));
        }
    }
    const Clock::time_point deadline = Clock::now() + wait;
    for (PostgresPollingStatusType status = PGRES_POLLING_WRITING;;) {
        if (PQstatus(m_conn.get()) == CONNECTION_BAD || status == PGRES_POLLING_FAILED) {
            const std::string why = said(PQerrorMessage(m_conn.get()));
            m_conn.reset();
            throw StoreError(cannotConnect(m_shown, QString::fromStdString(why)));
        }
        if (status == PGRES_POLLING_OK)
            break;
        const Clock::time_point until = std::min(deadline, stopAt());
        pollfd socket = {PQsocket(m_conn.get()),
                         short(status == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        while (Clock::now() < until) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            // In slices, so that a stop asked meanwhile is seen.
            const int ready =
                ::poll(&socket, 1, int(std::clamp<std::int64_t>(left.count(), 1, 100)));
            if (ready != 0 && !(ready < 0 && errno == EINTR))
                break;
            if (stopAt() < until)
                break;
        }
        if (Clock::now() >= std::min(deadline, stopAt())) {
            const bool stopped = Clock::now() >= stopAt();
            m_conn.reset();
            throw StoreError(cannotConnect(m_shown, stopped ? wording::say("已中断", "interrupted")
                                                            : silent(wait)));
        }
        status = PQconnectPoll(m_conn.get());
    }
    // Notices (a table there already, skipped) are not errors, and nobody
    // reads the terminal they would go to.
    PQsetNoticeProcessor(m_conn.get(), ignoreNotice, nullptr);
    // Every wait is this class's own, with its deadline.
    PQsetnonblocking(m_conn.get(), 1);
    m_idle = true;
    // Times are read back in the one form the program parses. A worker
    // stopped inside a transaction lets go of what it locked after a
    // minute, rather than holding the others for good.
    run("select set_config('datestyle', 'ISO, YMD', false),"
        " set_config('idle_in_transaction_session_timeout', '60s', false)");
}

PgConnection::~PgConnection() = default;

std::string PgConnection::serverSaid(const char *text) const
{
    return wording::say("团队数据库出错：%1", "The team store failed: %1")
        .arg(QString::fromStdString(said(text)))
        .toStdString();
}

std::string PgConnection::said(const char *text) const
{
    // libpq ends its messages with a line break.
    return withoutSecrets(QString::fromUtf8(text).trimmed(), m_secrets).toStdString();
}

PgResult PgConnection::run(const char *sql, std::initializer_list<PgValue> parameters)
{
    return run(sql, parameters.begin(), int(parameters.size()));
}

PgResult PgConnection::run(const char *sql, const PgValue *parameters, int count)
{
    ensureSession();
    std::vector<const char *> values;
    values.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        values.push_back(parameters[i].data());
    ResultPtr result;
    if (PQsendQueryParams(m_conn.get(), sql, count, nullptr, values.data(), nullptr, nullptr, 0))
        result = awaitResult();
    afterStatement();
    if (!result)
        throw StoreError(serverSaid(PQerrorMessage(m_conn.get())));
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        throw StoreError(serverSaid(PQresultErrorMessage(result.get())));
    return PgResult(std::move(result));
}

bool PgConnection::alive() const
{
    return m_conn && PQstatus(m_conn.get()) != CONNECTION_BAD;
}

void PgConnection::ensureSession()
{
    if (alive())
        return;
    // A session the server ended while no transaction was open is made
    // again: nothing of this connection's was under way in it.
    if (m_idle)
        reconnectIfLost();
    else
        throw StoreError(lost());
}

std::string PgConnection::lost() const
{
    const QString why = m_conn ? QString::fromStdString(said(PQerrorMessage(m_conn.get())))
                               : wording::say("连接已断开", "the connection was closed");
    return wording::say("与团队数据库的连接中断了，下次读写时会重新连接：%1",
                        "The connection to the team store was lost; it is made "
                        "again at the next read or write: %1")
        .arg(why)
        .toStdString();
}

void PgConnection::awaitSocket(bool forWrite, Clock::time_point deadline)
{
    pollfd socket = {PQsocket(m_conn.get()), short(forWrite ? POLLIN | POLLOUT : POLLIN), 0};
    for (;;) {
        const Clock::time_point stop = stopAt();
        const Clock::time_point now = Clock::now();
        if (now >= std::min(deadline, stop))
            giveUp(now >= stop);
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::min(deadline, stop) - now);
        // In slices, so that a stop asked meanwhile is seen.
        const int ready = ::poll(&socket, 1, int(std::clamp<std::int64_t>(left.count(), 1, 100)));
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return; // what came, or what failed, is libpq's to read
    }
}

void PgConnection::giveUp(bool stopped)
{
    // What the statement did is unknown; the session goes with it (the
    // server undoes an open transaction when it finds the socket closed),
    // and whatever was open before it is taken as lost.
    m_conn.reset();
    const QString why = stopped ? wording::say("已中断，未再等待团队数据库的回应",
                                               "interrupted; the team store's answer was not "
                                               "waited for")
                                : silent(allowance());
    throw StoreError(wording::say("%1，下次读写时会重新连接",
                                  "%1; it is tried again at the next read "
                                  "or write")
                         .arg(why)
                         .toStdString());
}

PgConnection::ResultPtr PgConnection::awaitResult()
{
    pg_conn *conn = m_conn.get();
    const Clock::time_point deadline = Clock::now() + allowance();
    ResultPtr kept;
    for (;;) {
        for (;;) {
            const int flushed = PQflush(conn);
            if (flushed < 0 || (flushed == 0 && !PQisBusy(conn)))
                break;
            awaitSocket(flushed == 1, deadline);
            if (PQconsumeInput(conn) == 0)
                break;
        }
        ResultPtr next(PQgetResult(conn));
        if (!next)
            break;
        const ExecStatusType status = PQresultStatus(next.get());
        // A copy goes on with its data; the connection is not done.
        if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT)
            return next;
        // As PQexec: the last answer, unless an earlier one failed.
        const bool keptFailed = kept && (PQresultStatus(kept.get()) == PGRES_FATAL_ERROR ||
                                         PQresultStatus(kept.get()) == PGRES_NONFATAL_ERROR);
        if (!keptFailed)
            kept = std::move(next);
        if (PQstatus(conn) == CONNECTION_BAD)
            break;
    }
    return kept;
}

void PgConnection::afterStatement()
{
    // A session lost in this statement leaves what was open before it.
    if (alive())
        m_idle = PQtransactionStatus(m_conn.get()) == PQTRANS_IDLE;
    else
        throw StoreError(lost());
}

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
            // The server undoes what a lost session left open; nothing of
            // this transaction goes on, so the next statement may make the
            // session again.
            if (!alive())
                m_idle = true;
        }
        throw;
    }
}

void PgConnection::reconnectIfLost()
{
    if (alive())
        return;
    connect();
}

bool PgConnection::inTransaction() const
{
    if (!m_conn)
        return !m_idle;
    return PQtransactionStatus(m_conn.get()) != PQTRANS_IDLE;
}

int PgConnection::socket() const
{
    return m_conn ? PQsocket(m_conn.get()) : -1;
}

void PgConnection::listen(const QString &channel)
{
    ensureSession();
    const QByteArray name = channel.toUtf8();
    std::unique_ptr<char, decltype(&PQfreemem)> quoted(
        PQescapeIdentifier(m_conn.get(), name.constData(), std::size_t(name.size())), &PQfreemem);
    if (!quoted)
        throw StoreError(serverSaid(PQerrorMessage(m_conn.get())));
    run(std::string("listen ") + quoted.get());
}

QList<QString> PgConnection::takeNotifications()
{
    if (!m_conn)
        throw StoreError(lost());
    if (PQconsumeInput(m_conn.get()) == 0)
        throw StoreError(serverSaid(PQerrorMessage(m_conn.get())));
    QList<QString> payloads;
    while (PGnotify *notice = PQnotifies(m_conn.get())) {
        payloads << QString::fromUtf8(notice->extra);
        PQfreemem(notice);
    }
    return payloads;
}
