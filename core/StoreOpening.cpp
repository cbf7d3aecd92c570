/*
 * Opens a store through its `StoreKind`, prepares the alert tables, and replays a pending journal
 * when one sits beside the store and the store takes writes. Opening failures are returned in the
 * `StoreOpening` rather than thrown. `createStore` and `prepareCopyTarget` hand straight to the
 * kind. `upgradeStore` takes the version from the kind's `upgradeTables`; when that yields none,
 * it opens the store and reports it as current.
 */
#include "StoreOpening.h"

#include "alerts/AlertLog.h"
#include "store/Schema.h"
#include "store/StoreError.h"

#include <QFile>

#include <sys/stat.h>

namespace core {

StoreOpening openStore(const QString &path, const std::function<void()> &waiting,
                       bool foldLogElsewhere)
{
    StoreOpening opening;
    // Kind and team are set before opening, so a failed opening still carries them. Either catch
    // returns before the journal step.
    opening.kind = StoreKind::of(path);
    opening.team = opening.kind->shared();
    try {
        opening.store = opening.kind->open(waiting, foldLogElsewhere);
    } catch (const StoreLinkedElsewhere &) {
        opening.failure = StoreOpening::Failure::LinkedElsewhere;
        return opening;
    } catch (const StoreOpenError &e) {
        opening.failure = StoreOpening::Failure::NotAStore;
        opening.reason = QString::fromUtf8(e.what());
        return opening;
    }
    Store &store = *opening.store;
    // A failure here is swallowed; `writeProblem`, read next, or the first write reports it.
    try {
        // The alerts' tables, kept with the rows.
        AlertLog::keeper().prepare(store);
    } catch (const StoreError &) {
        // Told as the store's write problem, or by the first write.
    }
    opening.writeProblem = store.writeProblem();
    opening.olderVersion = opening.kind->olderVersion(store);
    // lstat: a journal that is a link is still found (and refused as such).
    const QString journal = pendingjournal::pathFor(path);
    // The journal step is skipped when `lstat` finds no entry at the journal path or the store has
    // a write problem. `journal` then stays `None`.
    struct stat there = {};
    if (::lstat(QFile::encodeName(journal).constData(), &there) != 0 ||
        !opening.writeProblem.isEmpty())
        return opening;
    try {
        opening.replayed = pendingjournal::replay(path, store, AlertLog::keeper());
        opening.journal = StoreOpening::Journal::Replayed;
    } catch (const pendingjournal::Untrusted &e) {
        opening.journal = StoreOpening::Journal::Untrusted;
        opening.journalProblem = QString::fromUtf8(e.what());
    } catch (const StoreError &e) {
        opening.journal = StoreOpening::Journal::NotWritable;
        opening.journalProblem = QString::fromUtf8(e.what());
    }
    return opening;
}

void createStore(const QString &path)
{
    StoreKind::of(path)->create();
}

void prepareCopyTarget(const QString &path)
{
    StoreKind::of(path)->prepareCopyTarget();
}

StoreUpgrade upgradeStore(const QString &path)
{
    StoreUpgrade upgrade;
    upgrade.version = schema::Version;
    const std::unique_ptr<StoreKind> kind = StoreKind::of(path);
    upgrade.team = kind->shared();
    // When the kind reports a version, that is the one found. Otherwise a failed opening is
    // rethrown as `StoreOpenError` with its reason, a write problem as `StoreError`, and success
    // counts as already current.
    if (const std::optional<int> found = kind->upgradeTables()) {
        upgrade.found = *found;
        return upgrade;
    }
    const StoreOpening opening = openStore(path);
    if (!opening.opened())
        throw StoreOpenError(opening.reason.toStdString());
    if (!opening.writeProblem.isEmpty())
        throw StoreError(opening.writeProblem.toStdString());
    upgrade.found = upgrade.version;
    return upgrade;
}

} // namespace core
