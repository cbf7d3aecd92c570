#include "store/team/PgConnection.h"

#include <libpq-fe.h>

#include <algorithm>

void PgConnection::copyIn(const char *sql, const PgCopyRows &rows)
{
    ensureSession();
    pg_conn *conn = m_conn.get();
    ResultPtr started;
    if (PQsendQuery(conn, sql))
        started = awaitResult();
    afterStatement();
    if (!started)
        throw StoreError(serverSaid(PQerrorMessage(conn)));
    if (PQresultStatus(started.get()) != PGRES_COPY_IN)
        throw StoreError(serverSaid(PQresultErrorMessage(started.get())));
    // In pieces of a size libpq takes (an int), each given its allowance;
    // libpq's buffer full, the socket is waited for.
    constexpr qsizetype Piece = qsizetype(1) << 20;
    const QByteArrayView data = rows.data();
    bool sent = true;
    const auto put = [&](const std::function<int()> &step) {
        const Clock::time_point deadline = Clock::now() + allowance();
        for (int done = step(); sent; done = step()) {
            if (done == 1)
                return;
            if (done < 0) {
                sent = false;
                return;
            }
            awaitSocket(true, deadline);
            if (PQconsumeInput(conn) == 0)
                sent = false;
        }
    };
    for (qsizetype at = 0; sent && at < data.size(); at += Piece) {
        put([&] {
            return PQputCopyData(conn, data.data() + at, int(std::min(Piece, data.size() - at)));
        });
    }
    // A copy whose data could not all be sent is ended as failed: nothing
    // of it is kept.
    const bool allSent = sent;
    sent = true;
    put([&] { return PQputCopyEnd(conn, allSent ? nullptr : "the rows could not all be sent"); });
    ResultPtr result = sent ? awaitResult() : ResultPtr();
    afterStatement();
    if (!result)
        throw StoreError(serverSaid(PQerrorMessage(conn)));
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK)
        throw StoreError(serverSaid(PQresultErrorMessage(result.get())));
    if (!allSent)
        throw StoreError(serverSaid(PQerrorMessage(conn)));
}
