#pragma once

#include "HistoryRow.h"
#include "store/file/SqlDatabase.h"

#include "query/AnswerOutcome.h"
#include "query/DateTime.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

// Rows of the store file as its statements give them.
namespace rowreading {

// The outcomes column ("kind:outcome:status,…") read where the engine
// holds it, in one pass: the overview reads one for each of thousands of
// rows. Anything else is not a row's outcomes.
std::optional<AnswerRecords> answers(QByteArrayView text);

// Reads every row the cursor gives (the history's columns, then the
// outcomes); `each` sees the cursor on each row before it is read, and may
// end the reading by returning false.
template <typename Each = std::nullptr_t>
QList<HistoryRow> rows(SqlCursor &cursor, qsizetype expected, Each each = nullptr)
{
    // A batch's rows share their time and, as a rule, their outcomes:
    // a text like the one before is not read again.
    auto repeated = [](auto read) {
        return [read, text = std::optional<QByteArray>(),
                value = decltype(read(QByteArrayView()))()](QByteArrayView bytes) mutable {
            if (!text || bytes != *text) {
                text = bytes.toByteArray();
                value = read(bytes);
            }
            return value;
        };
    };
    auto searchtime = repeated([](QByteArrayView t) { return datetime::fromText(t); });
    auto snapshot = repeated([](QByteArrayView t) { return datetime::fromText(t); });
    auto outcomes = repeated([](QByteArrayView t) { return answers(t); });
    QList<HistoryRow> rows;
    rows.reserve(expected);
    while (cursor.step()) {
        // First, while the values are as stored: reading one as text
        // changes its kind.
        // `each` may end the reading: false leaves the row unread.
        if constexpr (std::is_null_pointer_v<Each>) {
        } else if constexpr (std::is_same_v<std::invoke_result_t<Each, const SqlCursor &>, bool>) {
            if (!each(cursor))
                break;
        } else {
            each(cursor);
        }
        HistoryRow row;
        row.id = cursor.columnInt(0);
        row.domain = cursor.columnText(1);
        QueryResult &r = row.result;
        r.total = std::int32_t(cursor.columnInt(2));
        r.lastDay = std::int32_t(cursor.columnInt(3));
        r.lastWeek = std::int32_t(cursor.columnInt(4));
        r.lastMonth = std::int32_t(cursor.columnInt(5));
        r.lastYear = std::int32_t(cursor.columnInt(6));
        r.backlinks = std::int32_t(cursor.columnInt(7));
        r.snapshotDate = snapshot(cursor.columnBytes(8));
        r.homePageFirst = cursor.columnInt(9) != 0;
        row.yyyy = int(cursor.columnInt(10));
        row.mm = int(cursor.columnInt(11));
        row.dd = int(cursor.columnInt(12));
        row.searchtime = searchtime(cursor.columnBytes(13));
        row.answers = outcomes(cursor.columnBytes(14));
        rows.append(std::move(row));
    }
    return rows;
}

} // namespace rowreading
