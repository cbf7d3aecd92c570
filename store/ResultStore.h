#pragma once

#include "ShouluRow.h"
#include "SqlDatabase.h"

#include "query/AnswerOutcome.h"
#include "query/QueryResult.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The saved domain list and the history of completed queries, in the
// encrypted database file setting.dat. Used from the main thread only.
class ResultStore
{
public:
    static constexpr const char *DefaultFileName = "setting.dat";
    // The database password, as UTF-8 text.
    static const QByteArray &password();

    // Opens an existing store file; never creates anything. Throws
    // StoreOpenError when the file is missing, is not an encrypted database
    // with this password, or lacks the tables; the file is left as it was.
    // A store without the copies the statements read gets them now, which
    // takes a while for a long history: `waiting` is called again and
    // again meanwhile (see derivedrows::build).
    explicit ResultStore(const QString &path = DefaultFileName,
                         const std::function<void()> &waiting = {});
    ~ResultStore();
    ResultStore(const ResultStore &) = delete;
    ResultStore &operator=(const ResultStore &) = delete;

    // Makes a new, empty store file with the schema at `path`. Refuses
    // (throws StoreError) when a file is there already.
    static void create(const QString &path = DefaultFileName);

    // Appends the domain, trimmed, unless the text as given is stored
    // already (letter case ignored).
    void addDomain(const QString &domain);
    // Removes every saved domain; the history stays.
    void clearDomains();
    // The saved list, in saving order.
    QStringList domains();
    // What the domain list dialog saves: the old list removed and every
    // line added as addDomain does, in one transaction, so that a failure
    // leaves the stored list as it was.
    void replaceDomains(const QStringList &lines);
    // Appends one history row: the domain (trimmed), the answers and the
    // time the run began, whose calendar date is the row's day.
    // With `answers`, their outcomes go into the answer table in the same
    // transaction: the row and its seven outcomes are stored together or
    // not at all.
    void appendRow(const QString &domain, const QDateTime &queryTime, const QueryResult &result,
                   const std::optional<AnswerRecords> &answers = std::nullopt);

    // The latest row of every saved domain that has rows, newest first, as
    // the overview shows it: each figure it did not obtain taken from the
    // latest row that did, and the total of an earlier day beside its own
    // (carriedfigures::fillOverview).
    QList<ShouluRow> latestRows();
    // The row latestRows gives for the saved domain, read alone: a keyed
    // read, whatever the number of domains. None when it has no rows or is
    // not saved.
    std::optional<ShouluRow> overviewRow(const QString &domain);
    // The last row of each day on which the domain has rows, newest first;
    // nothing when the domain is not saved.
    QList<ShouluRow> dayHistory(const QString &domain);
    // The 30 newest rows of dayHistory.
    QList<ShouluRow> chartRows(const QString &domain);
    // Every row of a listed domain, oldest first.
    QList<ShouluRow> rowsOf(const QString &domain);
    // The rows of the domain's `days` newest days, oldest first: a day is a
    // run of rows of one date, as carriedfigures::byDay groups them. Reads
    // those rows alone; nothing when the domain is not saved.
    QList<ShouluRow> newestDays(const QString &domain, int days);
    // The rows, oldest first, from the domain's latest row before `id` that
    // obtained its total to the last row of that row's day.
    QList<ShouluRow> dayOfTotalBefore(const QString &domain, std::int64_t id);
    // The latest row of the domain whose answer of `kind` was obtained (on
    // a day before `before`, when given); none when no row (or no row with
    // outcomes) has it.
    std::optional<ShouluRow> latestObtained(const QString &domain, int kind, QDate before = {});

    // Every name the history or the list holds, exactly as written (not
    // folding case), with how many rows of the history it has.
    QList<QPair<QString, int>> storedNames();
    // Writes `to` wherever the history or the list has `from`, exactly as
    // written; the list keeps one entry of `to`. Inside a Transaction of
    // the caller's, so that the history and the list change together.
    void renameStored(const QString &from, const QString &to);

    // The connection, for the store's own helpers (the alerts' log).
    SqlDatabase &database() { return *m_db; }

    // The id of the newest row of the history (0 when there is none).
    std::int64_t newestRowId();

    // The settings kept in the store, by name (those never set are
    // absent), and setting or removing one.
    QHash<QString, QString> settings();
    void setSetting(const QString &name, const QString &value);
    void unsetSetting(const QString &name);

    // Why nothing can be written to this store (the engine's text), or
    // empty when it can be. A valid store on a read-only file still opens
    // and reads.
    QString writeProblem();

    // Whether the reading statements read the derived rows (see
    // DerivedRows.h) rather than the whole history.
    bool readsDerivedRows() const { return m_derived; }

    // Whether commits fold the write-ahead log back into the file when it
    // grows (on by default). A window that checkpoints from its background
    // reader turns it off, so that no commit on the main thread has to
    // copy the log.
    void setAutoCheckpoint(bool on);
    // Folds as much of the log into the file as can be done without
    // waiting for anyone.
    void checkpoint();

    // Several operations as one: committed by commit(), rolled back when
    // left without it (an exception on the way).
    class Transaction
    {
    public:
        explicit Transaction(ResultStore &store);
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        void commit();

    private:
        ResultStore &m_store;
        bool m_open = true;
    };

private:
    void insertRow(const QString &domain, const QDateTime &queryTime, const QueryResult &result);

    std::unique_ptr<SqlDatabase> m_db;
    struct Statements;
    std::unique_ptr<Statements> m_statements;
    std::unique_ptr<SqlStatement> m_latestObtained; // made when first needed
    bool m_derived = false;
    qsizetype m_latestCount = 0;
};
