#pragma once

#include "CarriedFigures.h"
#include "HistoryRow.h"
#include "store/file/SqlDatabase.h"

#include "query/AnswerOutcome.h"
#include "query/QueryKind.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// The overview as the store file's copies keep it (derivedrows::latestSql):
// each latest row with what the overview adds to it, read beside it.
namespace overviewreading {

// What the derived latest row adds for the overview (see
// derivedrows::latestSql), read beside the row.
struct Sources
{
    std::optional<std::int64_t> gotTotal;
    std::optional<std::int64_t> previousId;
    std::int32_t previousTotal = 0;
    QDate previousDay;
    // The figures taken from earlier rows, by kind: where the latest row
    // lacks one, as a rule none.
    struct Carried
    {
        std::int64_t figure = 0;
        QDateTime snapshot;
        AnswerRecords answers{};
        QDateTime time;
        bool first = false;
    };
    std::array<std::optional<Carried>, AnswersPerDomain> carried;
};

// Read from the cursor on a latest row, before the row itself. `day` keeps
// the last time read and its date: a batch's rows share them. Figures are
// read only where the row's outcome says it lacks them.
Sources sources(const SqlCursor &c, std::pair<QByteArray, QDate> &day);

// Completes the overview's rows as carriedfigures::fillOverview does, from
// what the copies keep instead of seeking the rows: a figure is taken only
// where the latest row lacks it, the rare case.
void complete(QList<HistoryRow> &rows, const std::vector<Sources> &sources,
              const carriedfigures::LatestObtained &latestObtained);

} // namespace overviewreading
