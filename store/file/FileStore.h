#pragma once

#include "store/EngineFigureRows.h"
#include "store/Store.h"
#include "store/file/SqlDatabase.h"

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
#include <string>
#include <vector>

// The store in one encrypted database file (setting.dat), through
// SQLCipher. Each connection is used from one thread.
class FileStore final : public Store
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
    explicit FileStore(const QString &path = DefaultFileName,
                       const std::function<void()> &waiting = {});
    ~FileStore() override;

    // Makes a new, empty store file with the schema at `path`. Refuses
    // (throws StoreError) when a file is there already.
    static void create(const QString &path = DefaultFileName);
    // Opens the file at `path` on each call.
    static StoreOpener opener(const QString &path);

    void addDomain(const QString &domain) override;
    void clearDomains() override;
    QStringList domains() override;
    void appendRow(const QString &domain, const QDateTime &queryTime, const QueryResult &result,
                   const std::optional<AnswerRecords> &answers = std::nullopt,
                   const EngineFigureList &engines = {}) override;
    std::int64_t newestRowId() override;

    // Reads the copies the triggers keep (DerivedRows.h): the overview is
    // one read of a row per domain, a history one read of a row per day.
    QList<HistoryRow> latestRows() override;
    std::optional<HistoryRow> overviewRow(const QString &domain) override;
    QList<HistoryRow> dayHistory(const QString &domain) override;
    QList<HistoryRow> chartRows(const QString &domain) override;
    QList<HistoryRow> rowsOf(const QString &domain) override;
    QList<HistoryRow> newestDays(const QString &domain, int days) override;
    QList<HistoryRow> dayOfTotalBefore(const QString &domain, std::int64_t id) override;
    std::optional<HistoryRow> latestObtained(const QString &domain, int kind,
                                             QDate before = {}) override;

    QList<QPair<QString, int>> storedNames() override;
    void renameStored(const QString &from, const QString &to) override;

    QHash<QString, QString> settings() override;
    void setSetting(const QString &name, const QString &value) override;
    void unsetSetting(const QString &name) override;

    void prepareAlerts() override;
    bool keepsAlerts() override;
    std::int64_t newestAlertId() override;
    bool addAlert(const AlertRecord &alert) override;
    QList<AlertRecord> alerts(std::int64_t afterId, const QDate &from, bool unsentOnly) override;
    QStringList alertChannels(std::int64_t alertId) override;
    void markAlertDelivered(std::int64_t alertId, const QString &channel,
                            const QDateTime &at) override;
    void markAlertSent(std::int64_t alertId, const QDateTime &at) override;

    // Kept by FilePages, in tables made when a writer opens the file; a
    // file opened for reading from before pages has none.
    void mergePages(const QString &domain, const QStringList &addresses, const QDate &day,
                    int maxPages) override;
    QList<PageRecord> pages(const QString &domain) override;
    QList<PageRecord> pagesToCheck(const QString &domain, const QDate &day, int limit) override;
    void recordPageCheck(const QString &domain, const QString &address, const QDateTime &at,
                         PageState state, const QString &detail) override;
    QList<PageRecord> pagesToPush(const QString &domain, const QDate &day) override;
    void recordPushes(const QString &domain, const QList<PagePush> &pushes) override;
    QList<PagePush> pushHistory(const QString &domain, const QString &address) override;
    void setPushRemain(const QString &domain, qint64 remain, const QDateTime &at) override;
    std::optional<QPair<qint64, QDateTime>> pushRemain(const QString &domain) override;
    QList<PageCoverage> pageCoverage(const QString &domain) override;
    QHash<QString, PageCoverage> latestPageCoverage() override;
    QList<PageRecord> pagesDropped(const QString &domain, const QDateTime &since) override;

    bool holdsNothing() override;
    void eachRow(const std::function<void(const HistoryRow &)> &take) override;
    void copyRow(const HistoryRow &row) override;
    QList<QPair<QString, QDateTime>> alertDeliveries(std::int64_t alertId) override;
    void copyAlert(const AlertRecord &alert,
                   const QList<QPair<QString, QDateTime>> &deliveries) override;
    void eachPage(const std::function<void(const QString &, const PageRecord &)> &take) override;
    void eachPagePush(const std::function<void(const QString &, const PagePush &)> &take) override;
    void eachPageCoverage(
        const std::function<void(const QString &, const PageCoverage &)> &take) override;
    void eachPushRemain(
        const std::function<void(const QString &, qint64, const QDateTime &)> &take) override;
    void copyPage(const QString &domain, const PageRecord &page) override;
    void copyPagePush(const QString &domain, const PagePush &push) override;
    void copyPageCoverage(const QString &domain, const PageCoverage &coverage) override;
    // The copies are dropped, and made from the copied history after:
    // kept row by row, they would cost more than the rows.
    void beginCopy() override;
    void completeCopy() override;
    void endCopy() override;

    bool readOnly() override;
    // A valid store on a read-only file still opens and reads.
    QString writeProblem() override;
    // Folds as much of the log into the file as can be done without
    // waiting for anyone.
    void checkpoint() override;
    // Copies the days of a few domains whose copies the first build left
    // pending (about a tenth of a second's work).
    bool upkeep() override;

    // The connection, for tools and tests that look at the file itself.
    SqlDatabase &database() { return *m_db; }

    // Whether the reading statements read the derived rows (see
    // DerivedRows.h) rather than the whole history.
    bool readsDerivedRows() const { return m_derived; }
    // Whether the domain's days are read from the history, its copies
    // still pending.
    bool daysPending(const QString &domain);

    // Whether commits fold the write-ahead log back into the file when it
    // grows (on by default). A window that checkpoints from its background
    // reader turns it off, so that no commit on the main thread has to
    // copy the log.
    void setAutoCheckpoint(bool on);

protected:
    void begin() override;
    void commit() override;
    void rollback() noexcept override;

private:
    void insertRow(const QString &domain, const QDateTime &queryTime, const QueryResult &result);
    // Runs `insert` (a row's insert) with the outcomes waiting to be moved
    // under the row's id.
    void withAnswers(const AnswerRecords &answers, const std::function<void()> &insert);
    // The row's engines' figures, inside the row's transaction.
    void insertFigures(std::int64_t rowId, const EngineFigureList &engines);
    // What figurereading reads of the engines' figures, where the store
    // has a place for them: the rows' own, the overview's (completed), the
    // days' (carried within each day).
    void attachFigures(QList<HistoryRow> &rows);
    void completeFigures(QList<HistoryRow> &rows);
    void dayFigures(const QString &domain, QList<HistoryRow> &days);

    std::unique_ptr<SqlDatabase> m_db;
    struct Statements;
    std::unique_ptr<Statements> m_statements;
    std::unique_ptr<SqlStatement> m_latestObtained; // made when first needed
    std::unique_ptr<SqlStatement> m_copyRow;        // made when first needed
    std::unique_ptr<SqlStatement> m_copyAnswer;     // the same
    std::unique_ptr<SqlStatement> m_insertFigure;   // made when first needed
    bool m_engineFigures = false;
    bool m_derived = false;
    bool m_upkeepDone = false;
    qsizetype m_latestCount = 0;
};
