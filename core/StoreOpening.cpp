#include "StoreOpening.h"

#include "alerts/AlertLog.h"
#include "store/file/FileStore.h"
#include "store/team/PgStore.h"
#include "store/StoreError.h"
#include "store/StorePlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace core {

StoreOpening openStore(const QString &path, const std::function<void()> &waiting,
                       bool foldLogElsewhere)
{
    StoreOpening opening;
    opening.team = storeplace::isTeam(path);
    try {
        if (opening.team) {
            opening.store = std::make_unique<PgStore>(path);
        } else {
            auto file = std::make_unique<FileStore>(path, waiting);
            if (foldLogElsewhere)
                file->setAutoCheckpoint(false);
            opening.store = std::move(file);
        }
    } catch (const StoreLinkedElsewhere &) {
        opening.failure = StoreOpening::Failure::LinkedElsewhere;
        return opening;
    } catch (const StoreOpenError &e) {
        opening.failure = StoreOpening::Failure::NotAStore;
        opening.reason = QString::fromUtf8(e.what());
        return opening;
    }
    Store &store = *opening.store;
    try {
        // The alerts' tables, kept with the rows.
        AlertLog::keeper().prepare(store);
    } catch (const StoreError &) {
        // Told as the store's write problem, or by the first write.
    }
    opening.writeProblem = store.writeProblem();
    if (const auto *team = dynamic_cast<const PgStore *>(&store);
        team != nullptr && team->version() < PgStore::SchemaVersion)
        opening.olderVersion = team->version();
    // lstat: a journal that is a link is still found (and refused as such).
    const QString journal = pendingjournal::pathFor(path);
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
    if (storeplace::isTeam(path)) {
        PgStore::create(path);
        return;
    }
    // The folder too, as for the daily timer's store.
    QDir().mkpath(QFileInfo(path).absolutePath());
    FileStore::create(path);
}

void prepareCopyTarget(const QString &path)
{
    if (storeplace::isTeam(path)) {
        // A database that has any of the tables is opened as it is, and
        // refused by the copy unless it keeps nothing.
        try {
            PgStore::create(path);
        } catch (const StoreError &) {
        }
    } else if (!QFileInfo::exists(path)) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        FileStore::create(path);
    }
}

StoreUpgrade upgradeStore(const QString &path)
{
    StoreUpgrade upgrade;
    upgrade.version = PgStore::SchemaVersion;
    if (storeplace::isTeam(path)) {
        upgrade.team = true;
        upgrade.found = PgStore::upgrade(path);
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
