#pragma once

#include "store/PendingJournal.h"
#include "store/Store.h"
#include "store/StoreKind.h"

#include <QString>

#include <functional>
#include <memory>

namespace core {

// What opening a store found: whether it opened, whether it takes rows,
// and what became of the rows an earlier run kept beside it. The front
// ends put it in their own words.
struct StoreOpening
{
    enum class Failure
    {
        None,
        LinkedElsewhere, // a hard link in another folder: refused
        NotAStore,       // missing, not ours, or unreadable (`reason`)
    };
    enum class Journal
    {
        None,        // no journal beside the store
        Replayed,    // its rows went in (`replayed`)
        Untrusted,   // not read (`journalProblem`)
        NotWritable, // still there, the store cannot take it now (`journalProblem`)
    };

    std::unique_ptr<Store> store;
    // What differs for the kind of store it is; made before opening, and
    // given whether it opened or not.
    std::unique_ptr<StoreKind> kind;
    // A team store on a server, shared with other workers, rather than a
    // file: known from the name, whether it opened or not.
    bool team = false;
    Failure failure = Failure::None;
    QString reason;       // the engine's text when not opened
    QString writeProblem; // why rows cannot be written, when it opened anyway
    // The version of a team store's tables when it is older than this
    // program's: read as it is, it takes rows once upgraded (0 otherwise).
    int olderVersion = 0;
    Journal journal = Journal::None;
    pendingjournal::Replayed replayed;
    QString journalProblem;
    // Names of the saved list that are no list's (written into the store
    // by others), as they can be shown: left out of the list, not asked.
    QStringList refusedNames;

    bool opened() const { return failure == Failure::None; }
};

// Opens the store `path` names (a file, or a team store's address) and
// writes in the rows an earlier run kept for it, before anything else
// reads it. Preparing a long history for
// quick reading takes a while, once: `waiting` is called again and again
// meanwhile.
// With `foldLogElsewhere`, commits on this connection never fold the
// file's log: a reader of its own thread does (the window's overview).
StoreOpening openStore(const QString &path, const std::function<void()> &waiting = {},
                       bool foldLogElsewhere = false);

// Creates an empty store where `path` says: a file (its folder too), or a
// team store's tables on its server. Throws StoreError.
void createStore(const QString &path);
// Makes `path` a store a copy can go into: a file that does not exist is
// created (StoreError when it cannot be); a team database without the
// tables gets them, and one that has them, or cannot be reached, is left
// for its opening to tell.
void prepareCopyTarget(const QString &path);

// What upgradeStore found and did.
struct StoreUpgrade
{
    bool team = false;
    int found = 0;   // the version before (a file: as now)
    int version = 0; // this program's
};
// Brings the store's tables up to this program's version: a team store's
// in one step under a lock (programs of earlier versions then stop
// writing to it); a file's by opening it for writing, as every writer
// does. Throws StoreOpenError or StoreError.
StoreUpgrade upgradeStore(const QString &path);

} // namespace core
