#include "HttpTransfer.h"

#include "TransferEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QThread>

#include <limits>

// Transfers made on a caller's thread, driven on the transfer thread and
// told back on the caller's; and the end of them all at shutdown.
namespace {

// Progress is told in steps of at most this many bytes, as the classic
// component always has.
constexpr qsizetype ProgressStep = 1025;

// Queued transfers alive; touched on the main thread only.
QSet<HttpTransfer::Queued *> &liveSet()
{
    static QSet<HttpTransfer::Queued *> set;
    return set;
}

} // namespace

HttpTransfer::Queued *HttpTransfer::startQueued(HttpRequest request, QueuedProgress progress,
                                                QueuedDone done)
{
    // Released by itself once its end has been told.
    return new Queued(std::move(request), std::move(progress), std::move(done));
}

int HttpTransfer::liveWorkers()
{
    return int(liveSet().size());
}

bool HttpTransfer::finishAll(std::chrono::milliseconds deadline)
{
    for (Queued *queued : liveSet()) {
        queued->detach();
        queued->abort();
    }
    QElapsedTimer clock;
    clock.start();
    while (!liveSet().isEmpty() && clock.elapsed() < deadline.count()) {
        // Ends waiting for the main thread are told here (to nobody), and
        // ended transfers are released.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return liveSet().isEmpty();
}

void HttpTransfer::stopTransfers()
{
    for (Queued *queued : liveSet())
        queued->abort();
    TransferEngine::instance().stop();
}

HttpTransfer::Queued::Queued(HttpRequest request, QueuedProgress progress, QueuedDone done)
    : m_transfer(std::make_unique<HttpTransfer>(std::move(request))),
      m_progress(std::move(progress)), m_done(std::move(done)), m_tellsProgress(bool(m_progress))
{
    liveSet().insert(this);
    TransferEngine::instance().post([this] { started(); });
}

HttpTransfer::Queued::~Queued()
{
    liveSet().remove(this);
}

void HttpTransfer::Queued::abort()
{
    m_abortedHere = true;
    m_transfer->requestAbort();
    // Wakes the transfer thread, which then finds the request.
    TransferEngine::instance().post([] {});
}

void HttpTransfer::Queued::detach()
{
    m_progress = nullptr;
    m_done = nullptr;
    m_detached = true;
}

void HttpTransfer::Queued::started()
{
    Progress progress;
    if (m_tellsProgress) {
        // Told in order, in steps, with the counts of this moment.
        progress = [this](qsizetype received, qint64 length) {
            while (m_told < received) {
                m_told += qMin(ProgressStep, received - m_told);
                QMetaObject::invokeMethod(
                    this,
                    [this,
                     total =
                         int(qBound(qint64(0), length, qint64(std::numeric_limits<int>::max()))),
                     told = int(m_told)] {
                        if (!m_detached && m_progress)
                            m_progress(total, told);
                    },
                    Qt::QueuedConnection);
            }
        };
    }
    if (!m_transfer->start([this](HttpTransfer &) { ended(); }, std::move(progress)))
        ended();
}

void HttpTransfer::Queued::ended()
{
    // Released on its caller's thread once its end has been told.
    QMetaObject::invokeMethod(
        this,
        [this, result = std::move(m_transfer->result())]() mutable {
            if (m_abortedHere && !result.aborted) {
                // Aborted after its end, before it was told: it ends aborted.
                result.aborted = true;
                result.succeeded = false;
                result.error = QStringLiteral("aborted");
            }
            if (!m_detached && m_done)
                m_done(result);
            deleteLater();
        },
        Qt::QueuedConnection);
}
