// Longer than most files here: every statement the program runs on the
// history is in this one file, so that what is written and what is read
// stay in step. The tables are described in Schema, made and checked by
// FileSchema.
#include "store/file/FileStore.h"

#include "store/CarriedFigures.h"
#include "store/DerivedRows.h"
#include "store/EngineFigureRows.h"
#include "store/FigureReading.h"
#include "store/file/FileAlertLog.h"
#include "store/file/FilePages.h"
#include "store/file/FileSchema.h"
#include "store/file/FileSqlPort.h"
#include "store/OverviewReading.h"
#include "store/RowReading.h"
#include "store/ShouluColumns.h"
#include "store/StoreError.h"
#include "store/StorePath.h"
#include "query/QueryKind.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <limits>
#include <optional>
#include <type_traits>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// What the engines' figures are read with (figurereading::select).
std::string selectFigures(SqlDatabase &db, bool joined, const std::string &rest)
{
    return figurereading::select(FileSqlPort(db), joined, rest);
}

// A row's outcomes before the row: moved under the row's id as it is
// inserted, by this connection alone (temporary objects are its own; the
// trigger's tables are found by name, the outcomes' in the main file).
// A store whose answer table has no detail column yet (opened for reading)
// moves the outcomes without it.
std::string pendingAnswers(bool detail)
{
    const std::string columns = detail ? "kind, outcome, status, detail" : "kind, outcome, status";
    return "create temp table if not exists pending_answer(kind INTEGER, outcome TEXT,"
           " status INTEGER, detail TEXT);"
           "drop trigger if exists temp.pending_answer_to_row;"
           "create temp trigger pending_answer_to_row after insert on main.shoulu begin"
           " insert into answer(shoulu_id, " +
           columns + ") select new.id, " + columns +
           " from temp.pending_answer;"
           " delete from pending_answer; end;";
}

std::string selectRows(const std::string &rest)
{
    return "select " + shouluColumns(0, ", ") + ", " + answersOf("shoulu.id") + " from shoulu " +
           rest;
}

std::string insertRowSql()
{
    std::string values;
    for (int i = 1; i < ShouluColumnCount; ++i)
        values += (i > 1 ? ", ?" : "?") + std::to_string(i);
    return "insert into shoulu(" + shouluColumns(1, ", ") + ") values (" + values + ")";
}

// The same statements over the history itself, for a store that cannot
// have the derived rows (a read-only one without them).
// Latest row of every saved domain. The greatest id of each saved domain is
// found through the (domain, id) index instead of grouping the whole table;
// for a saved domain this is the same as grouping all rows, and every row
// it yields belongs to a saved domain.
const std::string LatestSql =
    selectRows("where id in (select (select max(s.id) from shoulu s where s.domain = d.domain)"
               " from domain d) order by searchtime desc, id desc");
// The last row of each day of one domain.
const std::string DayHistorySql =
    selectRows("where domain in (select domain from domain)"
               " and id in (select max(id) from shoulu where domain = ?1 group by yyyy, mm, dd)"
               " order by searchtime desc, id desc");
// The 30 newest of those. The 30 ids are chosen on the by-day index alone
// (searchtime of each day's greatest id rides along with max()), so that
// only 30 rows are read from the table.
const std::string ChartSql =
    selectRows("where domain in (select domain from domain)"
               " and id in (select id from (select max(id) as id, searchtime as st from shoulu"
               " where domain = ?1 group by yyyy, mm, dd) order by st desc, id desc limit 30)"
               " order by searchtime desc, id desc");

// Removes leading and trailing characters of code 32 or below.
QString trimmed(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

void applySettings(SqlDatabase &db)
{
    if (db.readOnly()) {
        // Nothing can be written, the journal mode included; reading works.
        db.execute("pragma cache_size = -32768;");
        return;
    }
    // A committed row must survive a crash of the process or the machine:
    // write-ahead log, synced at every commit. The log also lets the
    // overview be read on a second connection while rows are written.
    db.execute("pragma journal_mode = wal; pragma synchronous = full;");
    // Pages are decrypted on every cache miss: keep the hot ones (about 32 MB).
    db.execute("pragma cache_size = -32768;");
}

} // namespace

struct FileStore::Statements
{
    Statements(SqlDatabase &db, bool derived, bool pending)
        : findDomain(db, "select 1 from domain where domain = ?1 limit 1"),
          insertDomain(db, "insert into domain(domain) values (?1)"),
          deleteDomains(db, "delete from domain"),
          listDomains(db, "select domain from domain order by id"),
          insertShoulu(db, ::insertRowSql().c_str()),
          clearPending(db, "delete from temp.pending_answer"),
          addPending(db, "insert into temp.pending_answer(kind, outcome, status, detail)"
                         " values (?1, ?2, ?3, nullif(?4, ''))"),
          latest(db, (derived ? derivedrows::latestSql() : LatestSql).c_str()),
          latestSorted(db, (derived ? derivedrows::latestSortedSql() : LatestSql).c_str()),
          dayHistory(db, (derived ? derivedrows::dayHistorySql() : DayHistorySql).c_str()),
          chart(db, (derived ? derivedrows::chartSql() : ChartSql).c_str()),
          rowsOf(db, selectRows("where domain = ?1 and domain in (select domain from domain)"
                                " order by id")
                         .c_str()),
          // The list is looked up once, by its index, not gathered whole.
          newestRows(db, selectRows("where domain = ?1 and exists(select 1 from domain where"
                                    " domain = ?1) order by id desc")
                             .c_str()),
          totalBefore(db, selectRows("where domain = ?1 and id < ?2 and id >= (" +
                                     latestTotalBefore() + ") order by id")
                              .c_str()),
          overviewRow(db, (derived ? derivedrows::overviewRowSql()
                                   : selectRows("where id = (select max(id) from shoulu where"
                                                " domain = ?1) and exists(select 1 from domain"
                                                " where domain = ?1)"))
                              .c_str()),
          dayHistoryOfHistory(db, DayHistorySql.c_str()), chartOfHistory(db, ChartSql.c_str())
    {
        if (pending)
            daysPending.emplace(db, derivedrows::pendingSql().c_str());
    }
    // The id of the domain ?1's latest row before ?2 that obtained its
    // total, as carriedfigures reads a row: by its outcome when it has all
    // seven, by the figure otherwise.
    static std::string latestTotalBefore()
    {
        return "select s.id from shoulu s where s.domain = ?1 and s.id < ?2 and case when (select"
               " count(*) from answer a where a.shoulu_id = s.id) >= 7 then exists(select 1 from"
               " answer a where a.shoulu_id = s.id and a.kind = 0 and a.outcome in ('read',"
               " 'current', 'none')) else ifnull(cast(s.baidu as integer), 0) >= 0 end"
               " order by s.id desc limit 1";
    }
    SqlStatement findDomain, insertDomain, deleteDomains, listDomains, insertShoulu;
    SqlStatement clearPending, addPending;
    SqlStatement latest, latestSorted, dayHistory, chart, rowsOf, newestRows, totalBefore;
    SqlStatement overviewRow;
    // Where a domain's days are read from the history meanwhile.
    SqlStatement dayHistoryOfHistory, chartOfHistory;
    std::optional<SqlStatement> daysPending;
};

const QByteArray &FileStore::password()
{
    static const QByteArray key = QStringLiteral("松风竹影山高水长云淡").toUtf8();
    return key;
}

FileStore::FileStore(const QString &path, const std::function<void()> &waiting)
{
    if (linkedElsewhere(path))
        throw StoreLinkedElsewhere(path.toStdString());
    try {
        m_db = std::make_unique<SqlDatabase>(path);
        m_db->setKey(password());
        fileschema::check(*m_db);
        applySettings(*m_db);
        // A store of an earlier version is upgraded now, and one from
        // before the derived rows (or written where they were dropped) gets
        // those. Should they not be made, the statements read the history
        // itself.
        m_derived = derivedrows::present(*m_db);
        if (!m_db->readOnly()) {
            fileschema::upgrade(*m_db);
            if (!m_derived) {
                try {
                    derivedrows::build(*m_db, waiting);
                    m_derived = true;
                } catch (const StoreError &) {
                }
            }
        }
        // A file opened for reading from before the engines' figures has
        // none.
        m_engineFigures = fileschema::hasTable(*m_db, "engine_figure");
        // On a file opened for reading too.
        m_db->execute(pendingAnswers(fileschema::hasColumn(*m_db, "answer", "detail")).c_str());
        bool pending = false;
        if (m_derived) {
            if (!m_db->readOnly())
                derivedrows::keepPending(*m_db);
            SqlStatement table(*m_db, "select 1 from sqlite_master where name = 'day_pending'");
            pending = SqlCursor(table).step();
        }
        m_statements = std::make_unique<Statements>(*m_db, m_derived, pending);
    } catch (const StoreError &e) {
        throw StoreOpenError(e.what());
    }
}

FileStore::~FileStore() = default;

void FileStore::create(const QString &path)
{
    // Claim the name atomically so that an existing file is never touched.
    // Only the user may read it; the engine gives its log and shared-memory
    // files the same mode.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        throw StoreError("cannot create " + path.toStdString() + ": " + std::strerror(errno));
    ::close(fd);
    try {
        SqlDatabase db(path, false);
        db.setKey(password());
        db.execute("begin");
        fileschema::create(db);
        db.execute("commit");
        derivedrows::build(db);
    } catch (...) {
        QFile::remove(path);
        throw;
    }
}

void FileStore::addDomain(const QString &domain)
{
    {
        SqlCursor find(m_statements->findDomain);
        if (find.bind(1, domain).step())
            return;
    }
    SqlCursor(m_statements->insertDomain).bind(1, trimmed(domain)).run();
}

void FileStore::clearDomains()
{
    SqlCursor(m_statements->deleteDomains).run();
}

QStringList FileStore::domains()
{
    SqlCursor list(m_statements->listDomains);
    QStringList saved;
    while (list.step())
        saved << list.columnText(0);
    return saved;
}

std::int64_t FileStore::newestRowId()
{
    SqlStatement newest(*m_db, "select coalesce(max(id), 0) from shoulu");
    SqlCursor cursor(newest);
    return cursor.step() ? cursor.columnInt(0) : 0;
}

QList<QPair<QString, int>> FileStore::storedNames()
{
    SqlStatement names(*m_db,
                       "select name, sum(n) from (select domain collate binary as name, 1 as "
                       "n from shoulu union all select domain collate binary, 0 from "
                       "domain) group by name order by name");
    QList<QPair<QString, int>> all;
    SqlCursor cursor(names);
    while (cursor.step())
        all.append({cursor.columnText(0), int(cursor.columnInt(1))});
    return all;
}

void FileStore::renameStored(const QString &from, const QString &to)
{
    SqlStatement rows(*m_db, "update shoulu set domain = ?2 where domain = ?1 collate binary");
    SqlCursor(rows).bind(1, from).bind(2, to).run();
    SqlStatement listed(*m_db, "select count(*) from domain where domain = ?1 collate binary");
    SqlCursor has(listed);
    has.bind(1, to);
    const bool toListed = has.step() && has.columnInt(0) > 0;
    SqlStatement list(*m_db, toListed ? "delete from domain where domain = ?1 collate binary"
                                      : "update domain set domain = ?2 where domain = ?1 collate "
                                        "binary");
    SqlCursor change(list);
    change.bind(1, from);
    if (!toListed)
        change.bind(2, to);
    change.run();
    FilePages(*m_db).rename(from, to);
}

void FileStore::appendRow(const QString &domain, const QDateTime &queryTime, const QueryResult &r,
                          const std::optional<AnswerRecords> &answers,
                          const EngineFigureList &engines)
{
    auto insert = [&] {
        if (!answers) {
            insertRow(domain, queryTime, r);
            return;
        }
        withAnswers(*answers, [&] { insertRow(domain, queryTime, r); });
    };
    if (engines.isEmpty()) {
        insert();
        return;
    }
    // Row and figures in one savepoint: they stand or fall together, inside
    // a caller's transaction or without one.
    m_db->execute("savepoint row_figures");
    try {
        insert();
        // The row's id, before any figure's insert changes it.
        SqlStatement id(*m_db, "select last_insert_rowid()");
        SqlCursor cursor(id);
        insertFigures(cursor.step() ? cursor.columnInt(0) : 0, engines);
        m_db->execute("release row_figures");
    } catch (...) {
        try {
            m_db->execute("rollback to row_figures; release row_figures");
        } catch (const StoreError &) {
            // The engine has already rolled back what it could not keep.
        }
        throw;
    }
}

void FileStore::insertFigures(std::int64_t rowId, const EngineFigureList &engines)
{
    if (!m_insertFigure)
        m_insertFigure = std::make_unique<SqlStatement>(
            *m_db, "insert into engine_figure(row_id, engine, win, count, outcome, status, detail)"
                   " values (?1, ?2, ?3, ?4, ?5, ?6, nullif(?7, ''))");
    for (const EngineFigures &e : engines) {
        for (int window = 0; window < IndexWindows; ++window) {
            const EngineFigures::Figure &f = e.figures[std::size_t(window)];
            SqlCursor(*m_insertFigure)
                .bind(1, rowId)
                .bind(2, engine::name(e.engine))
                .bind(3, window)
                .bind(4, f.count)
                .bind(5, outcome::name(f.answer.outcome))
                .bind(6, f.answer.status)
                .bind(7, f.answer.detail)
                .run();
        }
    }
}

void FileStore::withAnswers(const AnswerRecords &answers, const std::function<void()> &insert)
{
    // The outcomes wait in this connection's own table; the row's insert
    // moves them under its id (a trigger of this connection only), so
    // that row and outcomes go in as one statement: nothing to undo in
    // part, and the row's copies are written once, with the outcomes.
    SqlCursor(m_statements->clearPending).run();
    try {
        for (int kind = 0; kind < int(answers.size()); ++kind) {
            const AnswerRecord &a = answers[std::size_t(kind)];
            SqlCursor(m_statements->addPending)
                .bind(1, kind)
                .bind(2, outcome::name(a.outcome))
                .bind(3, a.status)
                .bind(4, a.detail)
                .run();
        }
        insert();
    } catch (...) {
        try {
            SqlCursor(m_statements->clearPending).run();
        } catch (const StoreError &) {
            // Cleared before the next row's outcomes anyway.
        }
        throw;
    }
}

void FileStore::insertRow(const QString &domain, const QDateTime &queryTime, const QueryResult &r)
{
    const QDate day = queryTime.date();
    SqlCursor(m_statements->insertShoulu)
        .bind(1, trimmed(domain))
        .bind(2, r.total)
        .bind(3, r.lastDay)
        .bind(4, r.lastWeek)
        .bind(5, r.lastMonth)
        .bind(6, r.lastYear)
        .bind(7, r.backlinks)
        .bind(8, datetime::toText(r.snapshotDate))
        .bind(9, r.homePageFirst ? 1 : 0)
        .bind(10, day.year())
        .bind(11, day.month())
        .bind(12, day.day())
        .bind(13, datetime::toText(queryTime))
        .run();
}

QList<HistoryRow> FileStore::latestRows()
{
    // As many as last time, as a rule: thousands, read after every domain.
    if (!m_derived) {
        SqlCursor cursor(m_statements->latest);
        QList<HistoryRow> rows = rowreading::rows(cursor, m_latestCount);
        m_latestCount = rows.size();
        carriedfigures::fillOverview(rows, [this](const QString &domain, int kind, QDate before) {
            return latestObtained(domain, kind, before);
        });
        return rows;
    }
    // The copies are read as they lie and put in the engine's order of
    // "searchtime desc, id desc" here: the engine would sort the whole
    // rows, which takes longer than reading them. Times are text (the
    // column turns numbers into text) of 19 bytes, or nothing; should one
    // be a number (which orders by value) or longer than a key holds, the
    // engine sorts.
    const carriedfigures::LatestObtained seek = [this](const QString &domain, int kind,
                                                       QDate before) {
        return latestObtained(domain, kind, before);
    };
    struct Key
    {
        SqlCursor::Kind kind;
        std::uint8_t size;
        std::array<char, 23> time;
        std::int64_t id;
        qsizetype row;
    };
    std::vector<Key> keys;
    keys.reserve(std::size_t(m_latestCount));
    std::vector<overviewreading::Sources> sources;
    sources.reserve(std::size_t(m_latestCount));
    std::pair<QByteArray, QDate> day;
    bool engineSorts = false;
    QList<HistoryRow> rows;
    {
        SqlCursor cursor(m_statements->latest);
        rows = rowreading::rows(cursor, m_latestCount, [&](const SqlCursor &c) {
            sources.push_back(overviewreading::sources(c, day));
            Key key{c.columnKind(13), 0, {}, c.columnInt(0), qsizetype(keys.size())};
            const QByteArrayView time = c.columnBytes(13);
            if (key.kind == SqlCursor::Kind::Number || time.size() > qsizetype(key.time.size())) {
                engineSorts = true;
                return;
            }
            key.size = std::uint8_t(time.size());
            std::copy(time.begin(), time.end(), key.time.begin());
            keys.push_back(key);
        });
    }
    m_latestCount = rows.size();
    if (engineSorts) {
        SqlCursor cursor(m_statements->latestSorted);
        sources.clear();
        rows = rowreading::rows(cursor, m_latestCount, [&sources, &day](const SqlCursor &c) {
            sources.push_back(overviewreading::sources(c, day));
        });
        overviewreading::complete(rows, sources, seek);
        completeFigures(rows);
        return rows;
    }
    overviewreading::complete(rows, sources, seek);
    completeFigures(rows);
    std::sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (a.kind != b.kind)
            return a.kind > b.kind;
        // Bytes in order, the shorter first on a tie, as the engine
        // compares text and bytes.
        const int order = std::memcmp(a.time.data(), b.time.data(), std::min(a.size, b.size));
        if (order != 0)
            return order > 0;
        if (a.size != b.size)
            return a.size > b.size;
        return a.id > b.id;
    });
    QList<HistoryRow> ordered;
    ordered.reserve(rows.size());
    for (const Key &key : keys)
        ordered.append(std::move(rows[key.row]));
    return ordered;
}

std::optional<HistoryRow> FileStore::overviewRow(const QString &domain)
{
    SqlCursor cursor(m_statements->overviewRow);
    cursor.bind(1, domain);
    std::vector<overviewreading::Sources> sources;
    std::pair<QByteArray, QDate> day;
    QList<HistoryRow> rows;
    const carriedfigures::LatestObtained seek = [this](const QString &d, int kind, QDate before) {
        return latestObtained(d, kind, before);
    };
    if (m_derived) {
        rows = rowreading::rows(cursor, 1, [&sources, &day](const SqlCursor &c) {
            sources.push_back(overviewreading::sources(c, day));
        });
        overviewreading::complete(rows, sources, seek);
    } else {
        rows = rowreading::rows(cursor, 1);
        carriedfigures::fillOverview(rows, seek);
    }
    completeFigures(rows);
    return rows.isEmpty() ? std::nullopt : std::optional(rows.first());
}

bool FileStore::daysPending(const QString &domain)
{
    if (!m_statements->daysPending)
        return false;
    SqlCursor cursor(*m_statements->daysPending);
    return cursor.bind(1, domain).step() && cursor.columnInt(0) != 0;
}

QList<HistoryRow> FileStore::dayHistory(const QString &domain)
{
    QList<HistoryRow> days;
    {
        SqlCursor cursor(daysPending(domain) ? m_statements->dayHistoryOfHistory
                                             : m_statements->dayHistory);
        cursor.bind(1, domain);
        days = rowreading::rows(cursor, 0);
    }
    dayFigures(domain, days);
    return days;
}

QList<HistoryRow> FileStore::chartRows(const QString &domain)
{
    QList<HistoryRow> days;
    {
        SqlCursor cursor(daysPending(domain) ? m_statements->chartOfHistory : m_statements->chart);
        cursor.bind(1, domain);
        days = rowreading::rows(cursor, 0);
    }
    dayFigures(domain, days);
    return days;
}

std::vector<enginefigurerows::Stored> FileStore::figures(const std::string &sql,
                                                         const QString &domain, std::int64_t number)
{
    if (!m_engineFigures)
        return {};
    FileSqlPort port(*m_db);
    return figurereading::read(port, sql,
                               domain.isNull() ? std::vector<SqlValue>{}
                                               : std::vector<SqlValue>{domain, number});
}

void FileStore::attachFigures(QList<HistoryRow> &rows)
{
    if (rows.isEmpty() || !m_engineFigures)
        return;
    // Rows older than the first with figures (from before the engines were
    // asked, or every row of a Baidu-only store) are not looked up: a long
    // list costs the engine even where it finds nothing.
    SqlStatement first(*m_db, "select min(row_id) from engine_figure");
    SqlCursor cursor(first);
    if (!cursor.step() || cursor.columnKind(0) == SqlCursor::Kind::Null)
        return;
    const std::string ids = enginefigurerows::idList(rows, cursor.columnInt(0));
    if (ids.empty())
        return;
    enginefigurerows::attach(
        rows, figures(selectFigures(*m_db, false, "where f.row_id in (" + ids + ")")));
}

void FileStore::previousTotals(QList<HistoryRow> &rows)
{
    const std::string ids = enginefigurerows::previousIds(rows);
    if (ids.empty())
        return;
    // For every row shown in one statement: the row whose total of the
    // engine is shown (the row's own, else the newest earlier one that
    // obtained it, as the overview carries it), then the newest row before
    // it on an earlier day that obtained one, none older than the engines'
    // first run. The ids go as a list: a list of values of that length
    // takes the engine longer to read than to answer.
    const std::string obtained = "in ('read', 'current', 'none')";
    const std::string sql =
        "select q.id, s.yyyy * 10000 + s.mm * 100 + s.dd, s.searchtime, f.engine, f.win, f.count,"
        " f.outcome, f.status, f.detail from (select p.id, p.engine, (select s.id from shoulu s"
        " join engine_figure g on g.row_id = s.id and g.engine = p.engine and g.win = 0 where"
        " s.domain = p.domain and s.id < p.shown and s.id >= (select min(row_id) from"
        " engine_figure) and s.yyyy * 10000 + s.mm * 100 + s.dd < (select yyyy * 10000 + mm * 100"
        " + dd from shoulu where id = p.shown) and g.outcome " +
        obtained +
        " order by s.id desc limit 1) as prev from (select r.id, r.domain, rf.engine, case when"
        " rf.outcome " +
        obtained +
        " then r.id else (select s.id from shoulu s join engine_figure g on g.row_id = s.id and"
        " g.engine = rf.engine and g.win = 0 where s.domain = r.domain and s.id < r.id and s.id"
        " >= (select min(row_id) from engine_figure) and g.outcome " +
        obtained +
        " order by s.id desc limit 1) end as shown from shoulu r join engine_figure rf on"
        " rf.row_id = r.id and rf.win = 0 where r.id in (" +
        ids +
        ")) as p) as q join engine_figure f on f.row_id = q.prev and f.engine = q.engine and"
        " f.win = 0 join shoulu s on s.id = q.prev";
    enginefigurerows::takePrevious(rows, figures(sql));
}

void FileStore::completeFigures(QList<HistoryRow> &rows)
{
    attachFigures(rows);
    // Sought for the few rows that lack a figure, as Baidu's are: the
    // domain's rows newest first, until each has been found, none older
    // than the first that had figures (the engines' first run).
    std::optional<SqlStatement> seek;
    for (HistoryRow &row : rows) {
        if (!enginefigurerows::lacksAny(row))
            continue;
        if (!seek)
            seek.emplace(*m_db, selectFigures(*m_db, true,
                                              "where s.domain = ?1 and s.id < ?2 and"
                                              " s.id >= (select min(row_id) from"
                                              " engine_figure) and f.outcome in ('read',"
                                              " 'current', 'none') order by s.id desc")
                                    .c_str());
        SqlCursor cursor(*seek);
        cursor.bind(1, row.domain).bind(2, row.id);
        const FileSqlPort::Row found(cursor);
        figurereading::LastTime last;
        while (cursor.step()) {
            enginefigurerows::Stored s;
            if (!figurereading::take(found, s, last))
                continue;
            enginefigurerows::carryNewest(row, {s});
            if (!enginefigurerows::lacksAny(row))
                break;
        }
    }
    previousTotals(rows);
}

void FileStore::dayFigures(const QString &domain, QList<HistoryRow> &days)
{
    if (!m_engineFigures)
        return;
    FileSqlPort port(*m_db);
    figurereading::carryWithinDays(port, domain, days);
}

bool FileStore::upkeep()
{
    if (m_upkeepDone || !m_statements->daysPending || m_db->readOnly())
        return false;
    m_upkeepDone = !derivedrows::completeSome(*m_db, std::chrono::milliseconds(100));
    return !m_upkeepDone;
}

QList<HistoryRow> FileStore::rowsOf(const QString &domain)
{
    QList<HistoryRow> rows;
    {
        SqlCursor cursor(m_statements->rowsOf);
        cursor.bind(1, domain);
        rows = rowreading::rows(cursor, 0);
    }
    attachFigures(rows);
    return rows;
}

namespace {

// A row's day as carriedfigures groups rows: by the stored parts.
std::array<std::int64_t, 3> dayOf(const SqlCursor &cursor)
{
    return {cursor.columnInt(10), cursor.columnInt(11), cursor.columnInt(12)};
}

} // namespace

QList<HistoryRow> FileStore::newestDays(const QString &domain, int days)
{
    QList<HistoryRow> rows;
    {
        SqlCursor cursor(m_statements->newestRows);
        cursor.bind(1, domain);
        int seen = 0;
        std::array<std::int64_t, 3> current{};
        rows = rowreading::rows(cursor, 0, [&](const SqlCursor &c) {
            const std::array<std::int64_t, 3> day = dayOf(c);
            if (seen == 0 || day != current) {
                if (++seen > days)
                    return false;
                current = day;
            }
            return true;
        });
    }
    std::reverse(rows.begin(), rows.end());
    attachFigures(rows);
    return rows;
}

QList<HistoryRow> FileStore::dayOfTotalBefore(const QString &domain, std::int64_t id)
{
    QList<HistoryRow> rows;
    {
        SqlCursor cursor(m_statements->totalBefore);
        cursor.bind(1, domain).bind(2, id);
        std::optional<std::array<std::int64_t, 3>> first;
        rows = rowreading::rows(cursor, 0, [&first](const SqlCursor &c) {
            const std::array<std::int64_t, 3> day = dayOf(c);
            if (!first)
                first = day;
            return day == *first;
        });
    }
    attachFigures(rows);
    return rows;
}

std::optional<HistoryRow> FileStore::latestObtained(const QString &domain, int kind, QDate before)
{
    // Asked for the few figures the latest rows did not obtain. A row kept
    // before outcomes were (no answer of its own) counts by its figure, as
    // the list counts it; a store without the outcomes' table has only
    // such rows.
    if (!m_latestObtained) {
        const std::string figure =
            "(case ?2 when 0 then s.baidu when 1 then s.baidu1 when 2 then s.baidu7 when 3 then "
            "s.baidu30 when 4 then s.baidu360 when 5 then s.baidudomain end >= 0 or (?2 = 6 and "
            "s.baiduindex not like '1900-01-01%' and s.baiduindex not like '1899-12-30%'))";
        const std::string day = "(?3 = 0 or s.yyyy * 10000 + s.mm * 100 + s.dd < ?3)";
        auto latest = [](const std::string &obtained) {
            return selectRows("where id = (select s.id from shoulu s where s.domain = ?1 and " +
                              obtained + " order by s.id desc limit 1)");
        };
        try {
            m_latestObtained = std::make_unique<SqlStatement>(
                *m_db, latest(day +
                              " and (exists (select 1 from answer a where a.shoulu_id = "
                              "s.id and a.kind = ?2 and a.outcome in ('read', 'current', "
                              "'none')) or (not exists (select 1 from answer a where "
                              "a.shoulu_id = s.id) and " +
                              figure + "))")
                           .c_str());
        } catch (const StoreError &) {
            try {
                m_latestObtained =
                    std::make_unique<SqlStatement>(*m_db, latest(day + " and " + figure).c_str());
            } catch (const StoreError &) {
                return std::nullopt;
            }
        }
    }
    SqlCursor cursor(*m_latestObtained);
    const int day =
        before.isValid() ? before.year() * 10000 + before.month() * 100 + before.day() : 0;
    cursor.bind(1, domain).bind(2, kind).bind(3, day);
    const QList<HistoryRow> rows = rowreading::rows(cursor, 1);
    return rows.isEmpty() ? std::nullopt : std::optional(rows.first());
}

QString FileStore::writeProblem()
{
    if (!m_db->readOnly())
        return {};
    // The engine's own words for it.
    try {
        m_db->execute("begin immediate");
        m_db->execute("rollback");
    } catch (const StoreError &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("attempt to write a readonly database");
}

void FileStore::setAutoCheckpoint(bool on)
{
    m_db->execute(on ? "pragma wal_autocheckpoint = 1000;" : "pragma wal_autocheckpoint = 0;");
}

void FileStore::checkpoint()
{
    m_db->execute("pragma wal_checkpoint(PASSIVE);");
}

void FileStore::begin()
{
    m_db->execute("begin immediate");
}

void FileStore::commit()
{
    m_db->execute("commit");
}

void FileStore::rollback() noexcept
{
    try {
        m_db->execute("rollback");
    } catch (...) {
        // The engine has already rolled back what it could not keep.
    }
}

bool FileStore::holdsNothing()
{
    std::string sql = "select exists(select 1 from domain) or exists(select 1 from shoulu) or"
                      " exists(select 1 from setting)";
    if (keepsAlerts())
        sql += " or exists(select 1 from alert)";
    SqlStatement any(*m_db, sql.c_str());
    SqlCursor cursor(any);
    return cursor.step() && cursor.columnInt(0) == 0 && !FilePages(*m_db).any();
}

void FileStore::eachRow(const std::function<void(const HistoryRow &)> &take)
{
    // A page of rows at a time, so that a long history is never held
    // whole; the outcomes' details beside them.
    constexpr qsizetype Page = 5000;
    SqlStatement page(
        *m_db, selectRows("where id > ?1 order by id limit " + std::to_string(Page)).c_str());
    const bool detail = fileschema::hasColumn(*m_db, "answer", "detail");
    std::optional<SqlStatement> details;
    if (detail)
        details.emplace(*m_db, "select shoulu_id, kind, detail from answer where shoulu_id"
                               " between ?1 and ?2 and detail is not null");
    std::int64_t after = std::numeric_limits<std::int64_t>::min();
    for (;;) {
        QList<HistoryRow> rows;
        {
            SqlCursor cursor(page);
            cursor.bind(1, after);
            rows = rowreading::rows(cursor, Page);
        }
        if (rows.isEmpty())
            return;
        if (details) {
            std::unordered_map<std::int64_t, qsizetype> byId;
            for (qsizetype i = 0; i < rows.size(); ++i)
                byId.emplace(rows[i].id, i);
            SqlCursor cursor(*details);
            cursor.bind(1, rows.first().id).bind(2, rows.last().id);
            while (cursor.step()) {
                const auto found = byId.find(cursor.columnInt(0));
                const std::int64_t kind = cursor.columnInt(1);
                if (found == byId.end() || kind < 0 || kind >= 7)
                    continue;
                HistoryRow &row = rows[found->second];
                if (row.answers)
                    (*row.answers)[std::size_t(kind)].detail = cursor.columnText(2);
            }
        }
        if (m_engineFigures)
            enginefigurerows::attach(
                rows,
                figures(selectFigures(*m_db, false,
                                      "where f.row_id between " + std::to_string(rows.first().id) +
                                          " and " + std::to_string(rows.last().id))));
        for (const HistoryRow &row : rows)
            take(row);
        after = rows.last().id;
    }
}

void FileStore::copyRow(const HistoryRow &row)
{
    if (!m_copyRow)
        m_copyRow = std::make_unique<SqlStatement>(
            *m_db, ("insert into shoulu(" + shouluColumns(0, ", ") +
                    ") values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)")
                       .c_str());
    auto run = [&] {
        const QueryResult &r = row.result;
        SqlCursor(*m_copyRow)
            .bind(1, row.id)
            .bind(2, row.domain)
            .bind(3, r.total)
            .bind(4, r.lastDay)
            .bind(5, r.lastWeek)
            .bind(6, r.lastMonth)
            .bind(7, r.lastYear)
            .bind(8, r.backlinks)
            .bind(9, datetime::toText(r.snapshotDate))
            .bind(10, r.homePageFirst ? 1 : 0)
            .bind(11, row.yyyy)
            .bind(12, row.mm)
            .bind(13, row.dd)
            .bind(14, datetime::toText(row.searchtime))
            .run();
    };
    run();
    // The row's id is known: its outcomes go straight under it, without
    // the way through this connection's table that appended rows take
    // (half the statements of a long copy).
    if (row.answers) {
        // A store written to has the detail column (it is added on opening).
        if (!m_copyAnswer)
            m_copyAnswer = std::make_unique<SqlStatement>(
                *m_db, "insert into answer(shoulu_id, kind, outcome, status, detail)"
                       " values (?1, ?2, ?3, ?4, nullif(?5, ''))");
        for (int kind = 0; kind < int(row.answers->size()); ++kind) {
            const AnswerRecord &a = (*row.answers)[std::size_t(kind)];
            SqlCursor(*m_copyAnswer)
                .bind(1, row.id)
                .bind(2, kind)
                .bind(3, outcome::name(a.outcome))
                .bind(4, a.status)
                .bind(5, a.detail)
                .run();
        }
    }
    // Inside the copy's transaction.
    insertFigures(row.id, row.engines);
}

void FileStore::beginCopy()
{
    // Copied rows bring their outcomes under their own ids (copyRow).
    m_db->execute("drop trigger if exists temp.pending_answer_to_row");
    if (m_derived)
        derivedrows::drop(*m_db);
}

void FileStore::completeCopy()
{
    // Inside the copy's transaction: a copy that fails puts it back too.
    m_db->execute(pendingAnswers(true).c_str());
}

void FileStore::endCopy()
{
    if (!m_derived)
        return;
    m_statements.reset();
    m_latestObtained.reset();
    derivedrows::build(*m_db);
    m_statements = std::make_unique<Statements>(*m_db, true, true);
}

QList<QPair<QString, QDateTime>> FileStore::alertDeliveries(std::int64_t alertId)
{
    return FileAlertLog(*m_db).deliveries(alertId);
}

void FileStore::copyAlert(const AlertRecord &alert,
                          const QList<QPair<QString, QDateTime>> &deliveries)
{
    FileAlertLog(*m_db).copy(alert, deliveries);
}

bool FileStore::readOnly()
{
    return m_db->readOnly();
}

StoreOpener FileStore::opener(const QString &path)
{
    return [path]() -> std::unique_ptr<Store> { return std::make_unique<FileStore>(path); };
}

void FileStore::prepareAlerts()
{
    if (!m_db->readOnly())
        FileAlertLog(*m_db).makeTables();
}

bool FileStore::keepsAlerts()
{
    return FileAlertLog(*m_db).kept();
}

std::int64_t FileStore::newestAlertId()
{
    return FileAlertLog(*m_db).newestId();
}

bool FileStore::addAlert(const AlertRecord &alert)
{
    return FileAlertLog(*m_db).add(alert);
}

QList<AlertRecord> FileStore::alerts(std::int64_t afterId, const QDate &from, bool unsentOnly)
{
    return FileAlertLog(*m_db).read(afterId, from, unsentOnly);
}

QStringList FileStore::alertChannels(std::int64_t alertId)
{
    return FileAlertLog(*m_db).channels(alertId);
}

void FileStore::markAlertDelivered(std::int64_t alertId, const QString &channel,
                                   const QDateTime &at)
{
    FileAlertLog(*m_db).markDelivered(alertId, channel, at);
}

void FileStore::markAlertSent(std::int64_t alertId, const QDateTime &at)
{
    FileAlertLog(*m_db).markSent(alertId, at);
}

QHash<QString, QString> FileStore::settings()
{
    QHash<QString, QString> values;
    // A read-only store from before settings were kept has no table: every
    // setting is at its default.
    SqlStatement exists(*m_db,
                        "select 1 from sqlite_master where type = 'table' and name = 'setting'");
    if (!SqlCursor(exists).step())
        return values;
    SqlStatement read(*m_db, "select name, value from setting");
    SqlCursor rows(read);
    while (rows.step())
        values.insert(rows.columnText(0), rows.columnText(1));
    return values;
}

void FileStore::setSetting(const QString &name, const QString &value)
{
    SqlStatement write(*m_db, "insert or replace into setting(name, value) values (?1, ?2)");
    SqlCursor(write).bind(1, name).bind(2, value).run();
}

void FileStore::unsetSetting(const QString &name)
{
    SqlStatement remove(*m_db, "delete from setting where name = ?1");
    SqlCursor(remove).bind(1, name).run();
}

void FileStore::mergePages(const QString &domain, const QStringList &addresses, const QDate &day,
                           int maxPages)
{
    FilePages(*m_db).merge(domain, addresses, day, maxPages);
}

QList<PageRecord> FileStore::pages(const QString &domain)
{
    return FilePages(*m_db).pages(domain);
}

QList<PageRecord> FileStore::pagesToCheck(const QString &domain, const QDate &day, int limit)
{
    return FilePages(*m_db).toCheck(domain, day, limit);
}

void FileStore::recordPageCheck(const QString &domain, const QString &address, const QDateTime &at,
                                PageState state, const QString &detail)
{
    FilePages(*m_db).recordCheck(domain, address, at, state, detail);
}

QList<PageRecord> FileStore::pagesToPush(const QString &domain, const QDate &day)
{
    return FilePages(*m_db).toPush(domain, day);
}

void FileStore::recordPushes(const QString &domain, const QList<PagePush> &pushes)
{
    FilePages(*m_db).recordPushes(domain, pushes);
}

QList<PagePush> FileStore::pushHistory(const QString &domain, const QString &address)
{
    return FilePages(*m_db).pushHistory(domain, address);
}

void FileStore::setPushRemain(const QString &domain, qint64 remain, const QDateTime &at)
{
    FilePages(*m_db).setRemain(domain, remain, at);
}

std::optional<QPair<qint64, QDateTime>> FileStore::pushRemain(const QString &domain)
{
    return FilePages(*m_db).remain(domain);
}

QList<PageCoverage> FileStore::pageCoverage(const QString &domain)
{
    return FilePages(*m_db).coverage(domain);
}

QHash<QString, PageCoverage> FileStore::latestPageCoverage()
{
    return FilePages(*m_db).latestCoverage();
}

QList<PageRecord> FileStore::pagesDropped(const QString &domain, const QDateTime &since)
{
    return FilePages(*m_db).dropped(domain, since);
}

void FileStore::eachPage(const std::function<void(const QString &, const PageRecord &)> &take)
{
    FilePages(*m_db).eachPage(take);
}

void FileStore::eachPagePush(const std::function<void(const QString &, const PagePush &)> &take)
{
    FilePages(*m_db).eachPush(take);
}

void FileStore::eachPageCoverage(
    const std::function<void(const QString &, const PageCoverage &)> &take)
{
    FilePages(*m_db).eachCoverage(take);
}

void FileStore::eachPushRemain(
    const std::function<void(const QString &, qint64, const QDateTime &)> &take)
{
    FilePages(*m_db).eachRemain(take);
}

void FileStore::copyPage(const QString &domain, const PageRecord &page)
{
    FilePages(*m_db).copyPage(domain, page);
}

void FileStore::copyPagePush(const QString &domain, const PagePush &push)
{
    FilePages(*m_db).copyPush(domain, push);
}

void FileStore::copyPageCoverage(const QString &domain, const PageCoverage &coverage)
{
    FilePages(*m_db).copyCoverage(domain, coverage);
}
