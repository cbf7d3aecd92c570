#include "Session.h"

#include "fetch/ClientFetcher.h"
#include "store/PendingJournal.h"
#include "store/StoreWriter.h"

#include <QTimer>

// What a front end without the runner asks of a run (the command line):
// its pacing, its start and end, and its waiting rows put aside.
namespace core {

QString Session::putWaitingAside(int &kept, QList<PendingRow> &notKept)
{
    QList<PendingRow> rows = writer().takeWaiting();
    QString problem = pendingjournal::append(m_storePath, rows);
    if (!problem.isEmpty()) {
        notKept = std::move(rows);
        return problem;
    }
    kept = int(rows.size());
    return {};
}

void Session::setPacing(int delaySeconds, bool pauseOnVerification)
{
    runner().setDelay(delaySeconds);
    runner().setPauseOnVerification(pauseOnVerification);
}

void Session::startBatch()
{
    runner().startBatch();
}

bool Session::running() const
{
    return m_runner && m_runner->run().busy;
}

void Session::stopRun()
{
    runner().stopBatch();
}

void Session::interruptRun(int graceMs)
{
    stopRun();
    // The fetcher as the timer's context: nothing is aborted once it is gone.
    ClientFetcher *out = &fetcher();
    QTimer::singleShot(graceMs, out, [out] { out->abortAll(); });
}

} // namespace core
