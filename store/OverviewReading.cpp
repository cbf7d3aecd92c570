#include "OverviewReading.h"

#include "RowReading.h"
#include "ShouluColumns.h"

#include "query/DateTime.h"

namespace overviewreading {

namespace {

constexpr int OverviewFirstColumn = ShouluColumnCount + 1;

} // namespace

Sources sources(const SqlCursor &c, std::pair<QByteArray, QDate> &day)
{
    auto id = [&c](int column) {
        return c.columnKind(column) == SqlCursor::Kind::Null ? std::nullopt
                                                             : std::optional(c.columnInt(column));
    };
    Sources sources;
    sources.gotTotal = id(OverviewFirstColumn);
    sources.previousId = id(OverviewFirstColumn + 1);
    if (sources.previousId) {
        sources.previousTotal = std::int32_t(c.columnInt(OverviewFirstColumn + 2));
        const QByteArrayView time = c.columnBytes(OverviewFirstColumn + 3);
        if (day.first.isNull() || time != day.first)
            day = {time.toByteArray(), datetime::fromText(time).date()};
        sources.previousDay = day.second;
    }
    const int carried = OverviewFirstColumn + 4;
    for (int kind = 0; kind < AnswersPerDomain; ++kind) {
        const int column = carried + 3 * kind;
        // The copy holds a figure only where an earlier row obtained it;
        // one kept before outcomes were has no outcomes beside it, and
        // obtained it by its figure.
        if (c.columnKind(column) == SqlCursor::Kind::Null)
            continue;
        Sources::Carried from;
        if (c.columnKind(column + 1) == SqlCursor::Kind::Null) {
            from.answers[std::size_t(kind)] = carriedfigures::keptBeforeOutcomes();
        } else {
            const std::optional<AnswerRecords> answers =
                rowreading::answers(c.columnBytes(column + 1));
            if (!answers || !outcome::obtained((*answers)[std::size_t(kind)].outcome))
                continue;
            from.answers = *answers;
        }
        if (kind == int(QueryKind::Snapshot))
            from.snapshot = datetime::fromText(c.columnBytes(column));
        else
            from.figure = c.columnInt(column);
        from.time = datetime::fromText(c.columnBytes(column + 2));
        if (kind == int(QueryKind::TotalIndexed))
            from.first = c.columnInt(carried + 3 * AnswersPerDomain) != 0;
        sources.carried[std::size_t(kind)] = std::move(from);
    }
    return sources;
}

void complete(QList<HistoryRow> &rows, const std::vector<Sources> &sources,
              const carriedfigures::LatestObtained &latestObtained)
{
    const int total = int(QueryKind::TotalIndexed);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        HistoryRow &row = rows[i];
        const Sources &from = sources[std::size_t(i)];
        for (int kind = 0; row.answers && kind < AnswersPerDomain; ++kind) {
            const auto &carried = from.carried[std::size_t(kind)];
            if (outcome::obtained((*row.answers)[std::size_t(kind)].outcome) || !carried)
                continue;
            // As carriedfigures::take does with the row itself.
            if (kind == int(QueryKind::Snapshot)) {
                row.result.snapshotDate = carried->snapshot;
            } else {
                row.result.setCount(kind, std::int32_t(carried->figure));
                if (kind == total)
                    row.result.homePageFirst = carried->first;
            }
            (*row.answers)[std::size_t(kind)] = carried->answers[std::size_t(kind)];
            row.carried[std::size_t(kind)] = carried->time;
        }
        if (!carriedfigures::obtained(row, total))
            continue;
        // The copy measures from the day of the latest row that obtained
        // the total; a latest row whose outcomes are not all there (written
        // by another program) counts by its own figure instead, and is
        // measured from its own day.
        if (!row.carried[std::size_t(total)].isValid() && from.gotTotal != row.id) {
            if (const std::optional<HistoryRow> earlier =
                    latestObtained(row.domain, total, row.searchtime.date())) {
                row.previousTotal = earlier->result.count(total);
                row.previousDay = earlier->searchtime.date();
            }
        } else if (from.previousId) {
            row.previousTotal = from.previousTotal;
            row.previousDay = from.previousDay;
        }
    }
}

} // namespace overviewreading
