#pragma once

#include "store/Schema.h"
#include "store/SqlPort.h"
#include "store/Store.h"
#include "store/team/PgConnection.h"

#include <QString>

#include <memory>
#include <string>
#include <vector>

// The store in a PostgreSQL database that several machines share, named by
// a libpq address (postgresql://user@host/db?sslmode=…). The tables are
// those of the file store, in the first schema of the search path; the
// password is libpq's alone (PGPASSWORD, ~/.pgpass or the address). Each
// connection is used from one thread.
class PgStore final : public Store
{
public:
    // The version of the tables this program makes and reads (Schema's,
    // kept in schema_version).
    static constexpr int SchemaVersion = schema::Version;
    // Where the server tells, at commit, each row written (by anyone):
    // "schema:row", the ids of the store's schema and of the newest row
    // the statement wrote of a domain (see rowTold).
    static constexpr const char *RowsChannel = "talvexa_rows";

    // Whether `store` names a PostgreSQL store rather than a file: a
    // postgresql:// or postgres:// address, or a key=value string libpq reads.
    static bool isAddress(const QString &store);

    // Connects and checks the tables; writes nothing to a store of an
    // earlier version, which is read as it is and takes no row until it is
    // upgraded. Throws StoreOpenError (naming the address without its
    // password) when the server cannot be reached, the database holds no
    // store, or a table of the store's names has another shape or a newer
    // version.
    explicit PgStore(const QString &address);
    ~PgStore() override;

    // Makes the tables, all or none, in a database (schema) that has none
    // of them; refuses (StoreError) when one of their names is taken.
    static void create(const QString &address);
    // Connects to the address on each call.
    static StoreOpener opener(const QString &address);
    // Brings the store's tables up to this program's version, all or
    // nothing, and records it, so that programs of an earlier version stop
    // rather than write into tables they would misread; then opens it as a
    // writer does. The version it was of. Throws as opening does, or
    // StoreError when the server refuses the change.
    static int upgrade(const QString &address);

    void addDomain(const QString &domain) override;
    void clearDomains() override;
    QStringList domains() override;
    void appendRow(const QString &domain, const QDateTime &queryTime, const QueryResult &result,
                   const std::optional<AnswerRecords> &answers = std::nullopt,
                   const EngineFigureList &engines = {}) override;
    std::int64_t newestRowId() override;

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

    // Kept by PgPages; a store of an earlier version has none until it is
    // upgraded.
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

    bool finishBatchDomain(std::int64_t batch, int position, bool settles) override;
    bool holdsNothing() override;
    void eachRow(const std::function<void(const HistoryRow &)> &take) override;
    void copyRow(const HistoryRow &row) override;
    void copyRows(const QList<HistoryRow> &rows) override;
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
    // A copy sets aside the triggers that keep the latest rows and the
    // references of outcomes and figures to their rows, where this role
    // owns the tables, and makes and checks them once everything is in.
    void beginCopy() override;
    void completeCopy() override;
    // Ids given by a copy are taken: the tables' own numbering goes on
    // after them.
    void endCopy() override;

    // A server or role that cannot write (a standby, a read-only role)
    // still reads.
    bool readOnly() override;
    QString writeProblem() override;
    // The server keeps its own house.
    void checkpoint() override {}

    // The domain, as written, of the row a notification of RowsChannel
    // tells; none for a row of another store of the database (another
    // schema), one gone since, or a notification of another form.
    std::optional<QString> rowTold(const QString &payload);

    // The version of the store's tables, as opening found it: below
    // SchemaVersion, the store must be upgraded before it takes rows.
    int version() const { return m_version; }

    // The connection, for tools and tests that look at the tables.
    PgConnection &connection() { return *m_db; }

    // The reading statements, for the benchmarks: the overview newest
    // first, one domain's ($1) overview row, its days newest first (the
    // 30 newest for the chart).
    static std::string latestSql();
    static std::string overviewRowSql();
    static std::string dayHistorySql(bool chart);

protected:
    void begin() override;
    void commit() override;
    void rollback() noexcept override;
    // Taken by one save of the list at a time: a second save waits, then
    // finds the list the first one left.
    void lockDomains() override;

private:
    // The overview's rows from the latest rows' columns (latestSql).
    QList<HistoryRow> overviewOf(const PgResult &result);
    // What figurereading reads of the engines' figures, where the store
    // has a place for them: the rows' own, the overview's (completed), the
    // days' (carried within each day).
    void attachFigures(QList<HistoryRow> &rows);
    void completeFigures(QList<HistoryRow> &rows);
    void dayFigures(const QString &domain, QList<HistoryRow> &days);

    std::unique_ptr<PgConnection> m_db;
    // Whether the store keeps its latest rows: false only where a store
    // made without them is opened by one that cannot write.
    bool m_latestRows = false;
    // Whether the store has the engines' figures' table: false only where
    // a store of version 1 is opened.
    bool m_engineFigures = false;
    // Whether the store has the pages' tables: false only where a store of
    // an earlier version is opened.
    bool m_pages = false;
    // The version of the store's tables, as opening found it.
    int m_version = 0;
    // Whether the copy under way makes the latest rows at its end (its
    // triggers set aside), and the references it checks then (each the
    // statement that makes it again).
    bool m_copyMakesLatest = false;
    std::vector<std::string> m_copyKeys;
};
