// The overview: each saved domain's latest row, with what it carries from
// earlier rows.
#include "store/file/FileStore.h"

#include "store/CarriedFigures.h"
#include "store/FigureReading.h"
#include "store/OverviewReading.h"
#include "store/RowReading.h"
#include "store/StoreError.h"
#include "store/file/FileSqlPort.h"
#include "store/file/FileStoreStatements.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

using filestatements::selectRows;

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

void FileStore::completeFigures(QList<HistoryRow> &rows)
{
    if (!m_engineFigures)
        return;
    FileSqlPort port(*m_db);
    figurereading::complete(port, rows);
}
