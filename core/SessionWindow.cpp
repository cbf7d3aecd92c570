// The session's door for the window: its runs, reads and writes, so that
// the window reaches none of the parts.
#include "Session.h"

#include "store/DomainTidy.h"
#include "store/StoreError.h"
#include "store/StoreWriter.h"

#include <memory>

namespace core {

// Forwards the runner's signals to the session's own signals of the same name, except `failed`,
// which becomes `runFailed`, so the window connects only to the session. It reads `m_runner`
// directly, so the runner must already exist.
void Session::relayRunner()
{
    QueryRunner *r = m_runner.get();
    connect(r, &QueryRunner::busyChanged, this, &Session::busyChanged);
    connect(r, &QueryRunner::statusChanged, this, &Session::statusChanged);
    connect(r, &QueryRunner::gaugeMaximumChanged, this, &Session::gaugeMaximumChanged);
    connect(r, &QueryRunner::gaugeValueChanged, this, &Session::gaugeValueChanged);
    connect(r, &QueryRunner::failed, this, &Session::runFailed);
    connect(r, &QueryRunner::batchProgress, this, &Session::batchProgress);
    connect(r, &QueryRunner::pausedForVerification, this, &Session::pausedForVerification);
    connect(r, &QueryRunner::lanesResting, this, &Session::lanesResting);
    connect(r, &QueryRunner::runFinished, this, &Session::runFinished);
}

void Session::startSingle()
{
    runner().startSingle();
}

// The checks run in this order: a busy runner, then a team store, then the resume prompt, then the
// lock. A team store's batch therefore neither prompts nor takes the lock here.
Session::BatchStart Session::startBatch(const Ask &ask)
{
    QueryRunner &r = runner();
    if (r.run().busy)
        return BatchStart::Busy;
    // A team store's batch is one between every worker, windows and
    // command lines on every machine: this one joins it.
    if (onTeamStore())
        return startSharedBatch() ? BatchStart::Started : BatchStart::Failed;
    // A stopped batch may go on where it stopped rather than ask the
    // engine again for what it already answered.
    int from = 0;
    // There is no prompt when there is no resume position or it is 0. For example, with `*at` = 4
    // the prompt names the fifth domain. Choice 0 starts from 4, choice 2 declines, and any other
    // answer starts again from 0.
    if (const std::optional<int> at = r.resumePosition(); at && *at > 0) {
        const QString domain = m_domains.items().value(*at);
        const int chosen =
            ask(QStringLiteral("上次的批量查询已停止，第 %1 个域名（%2）起尚未查询完。")
                    .arg(*at + 1)
                    .arg(domain),
                {QStringLiteral("从第 %1 个继续").arg(*at + 1), QStringLiteral("重新开始"),
                 QStringLiteral("取消")});
        if (chosen == 2)
            return BatchStart::Declined;
        if (chosen == 0)
            from = *at;
    }
    // The lock is tried only after the prompt, so declining never reaches it.
    if (!tryLockBatch())
        return BatchStart::Locked;
    r.startBatchFrom(from);
    return BatchStart::Started;
}

// Queries the given list. It has no resume prompt and no team-store branch, so this path always
// goes through `tryLockBatch`.
Session::BatchStart Session::startBatchOf(const QStringList &domains)
{
    QueryRunner &r = runner();
    if (r.run().busy)
        return BatchStart::Busy;
    if (!tryLockBatch())
        return BatchStart::Locked;
    r.startBatch(domains);
    return BatchStart::Started;
}

void Session::stopBatch()
{
    runner().stopBatch();
}

void Session::resumeBatch()
{
    runner().resumeBatch();
}

bool Session::busy() const
{
    return m_runner && m_runner->run().busy;
}

int Session::delay() const
{
    // Reads `m_runner` without going through `runner()`: a session without one reports 0.
    return m_runner ? m_runner->delay() : 0;
}

void Session::setDelay(int seconds)
{
    runner().setDelay(seconds);
}

bool Session::onTeamStore() const
{
    return m_kind && m_kind->shared();
}

// Throws when no store is open. The reader is built once from `m_opener`, and every later read
// reuses it.
StoreReader &Session::reads()
{
    if (!m_store)
        throw StoreError("the store is not open");
    // Made when a front end first reads: the command line never does.
    if (!m_reader)
        m_reader = std::make_unique<StoreReader>(m_opener);
    return *m_reader;
}

// Blocks in `perform` until the reader's thread answers and turns its failure text into a
// `StoreError`. `m_settings` is replaced only when the read succeeded.
QHash<QString, QString> Session::readSettings()
{
    QHash<QString, QString> read;
    if (const QString failure = reads().perform([&read](Store &store) { read = store.settings(); });
        !failure.isEmpty())
        throw StoreError(failure.toStdString());
    m_settings = read;
    return read;
}

// `done` is always called. On failure it gets whatever `read` holds, and `m_settings` keeps its
// earlier value.
void Session::readSettings(
    std::function<void(const QHash<QString, QString> &, const QString &)> done)
{
    auto read = std::make_shared<QHash<QString, QString>>();
    reads().ask([read](Store &store) { *read = store.settings(); },
                [this, read, done = std::move(done)](const QString &failure) {
                    if (failure.isEmpty())
                        m_settings = *read;
                    done(*read, failure);
                });
}

QList<QPair<QString, int>> Session::storedNames()
{
    QList<QPair<QString, int>> names;
    if (const QString failure =
            reads().perform([&names](Store &store) { names = store.storedNames(); });
        !failure.isEmpty())
        throw StoreError(failure.toStdString());
    return names;
}

// Returns the writer's failure text, empty on success.
QString Session::write(std::function<void(Store &)> work)
{
    return writer().perform(std::move(work));
}

// The list is read back inside the same write, so `m_domains` reloads exactly what the store holds
// after the plan. On failure `m_domains` is left unchanged.
QString Session::tidyNames(const domaintidy::Plan &plan)
{
    QStringList saved;
    QString failure = writer().perform([&plan, &saved](Store &store) {
        domaintidy::apply(store, plan);
        saved = store.domains();
    });
    if (failure.isEmpty())
        m_domains.load(saved);
    return failure;
}

} // namespace core
