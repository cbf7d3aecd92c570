#pragma once

#include "Store.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QObject;
class SharedBatch;

// What differs between the kinds of store (an encrypted file of this
// machine's, or a team store on a server shared by several workers), told
// once, where the store is named: whoever opens it asks its kind and
// never its name again.
class StoreKind
{
public:
    // The kind of store `name` names (a file's path, or a team store's
    // address).
    static std::unique_ptr<StoreKind> of(const QString &name);
    // Every wait on a team store's server ends within `within` from now,
    // and none waits afterwards: for a process that is ending. Safe in a
    // signal handler.
    static void stopWaitingWithin(std::chrono::milliseconds within) noexcept;

    explicit StoreKind(QString name) : m_name(std::move(name)) {}
    virtual ~StoreKind() = default;
    StoreKind(const StoreKind &) = delete;
    StoreKind &operator=(const StoreKind &) = delete;

    const QString &name() const { return m_name; }

    // A store shared with other workers through a server, rather than a
    // file: its batches are everyone's, its rows come from others too.
    virtual bool shared() const = 0;
    // Opens a connection of its own to the store on each call.
    virtual StoreOpener opener() const = 0;
    // Opens the store; never creates it. A file being prepared for quick
    // reading calls `waiting` again and again; with `foldLogElsewhere`, its
    // commits never fold its log. Throws StoreOpenError (or
    // StoreLinkedElsewhere).
    virtual std::unique_ptr<Store> open(const std::function<void()> &waiting,
                                        bool foldLogElsewhere) const = 0;
    // The version of the opened store's tables when older than this
    // program's (read as they are, they take rows once upgraded); 0
    // otherwise.
    virtual int olderVersion(const Store &store) const = 0;
    // Creates an empty store (a file and its folder, or the tables on the
    // server). Throws StoreError.
    virtual void create() const = 0;
    // Makes the store one a copy can go into: created when there is none,
    // left for its opening to tell otherwise. Throws StoreError when a
    // file cannot be created.
    virtual void prepareCopyTarget() const = 0;
    // Brings a team store's tables up to this program's version in one
    // step: the version they were of. None for a file, whose tables come
    // up when it is opened for writing.
    virtual std::optional<int> upgradeTables() const = 0;

    // A batch shared by every worker on the store, this one being
    // `worker`, its leases `lease` long; sharing the store's proxies too
    // with `shareLanes`. None for a file: its batches are its own.
    virtual std::unique_ptr<SharedBatch>
    shareBatch(const QString &worker, std::chrono::seconds lease, bool shareLanes) const = 0;
    // Hears the rows other connections write, told to `told` on the
    // caller's thread (through its event loop) as the news came; the
    // object heard through, to be kept while hearing. None for a file, or
    // when the server does not let it listen.
    virtual std::unique_ptr<QObject>
    hearWriters(QObject *context, std::function<void(const QString &news)> told) const = 0;
    // The domain, as written, of the row a piece of news tells, read on
    // `store` (a connection of this kind); none when it is gone, or not
    // this store's.
    virtual std::optional<QString> domainTold(Store &store, const QString &news) const = 0;

private:
    const QString m_name;
};
