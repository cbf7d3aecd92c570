#pragma once

#include "query/AnswerOutcome.h"
#include "query/EngineFigures.h"
#include "query/QueryResult.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// One stored query result: a row of the history table.
struct HistoryRow
{
    std::int64_t id = 0;
    QString domain;
    QueryResult result;
    int yyyy = 0;
    int mm = 0;
    int dd = 0;
    QDateTime searchtime;
    // What each answer was; none for rows stored before outcomes were kept
    // (or by another program).
    std::optional<AnswerRecords> answers;
    // Shown only: where a figure was taken from an earlier row that
    // obtained it (see carriedfigures), that row's query time, by kind.
    std::array<QDateTime, 7> carried{};
    // Shown only: the total of the latest earlier day that obtained one,
    // and that day; what the change beside the total is measured against.
    std::optional<std::int32_t> previousTotal;
    QDate previousDay;
    // The other engines' figures kept with the row (none for a Baidu-only
    // run); as shown, a figure an attempt failed to get is carried like
    // Baidu's.
    EngineFigureList engines{};

    bool operator==(const HistoryRow &) const = default;
};
