#pragma once

#include "DateTime.h"

#include <array>
#include <cstdint>

// The answers of the domain whose row is stored next; the history table
// keeps them as baidu, baidu1 … baiduisfirst.
struct QueryResult
{
    std::int32_t total = 0;
    std::int32_t lastDay = 0;
    std::int32_t lastWeek = 0;
    std::int32_t lastMonth = 0;
    std::int32_t lastYear = 0;
    std::int32_t backlinks = 0;
    QDateTime snapshotDate = datetime::zero();
    bool homePageFirst = false;

    bool operator==(const QueryResult &) const = default;

    // The six counts, by the kind that asks for each (TotalIndexed to
    // Backlinks); the snapshot date has none.
    static constexpr int CountKinds = 6;
    std::int32_t count(int kind) const;
    void setCount(int kind, std::int32_t value);
};

namespace queryresult {
inline constexpr std::array<std::int32_t QueryResult::*, QueryResult::CountKinds> Counts = {
    &QueryResult::total,     &QueryResult::lastDay,  &QueryResult::lastWeek,
    &QueryResult::lastMonth, &QueryResult::lastYear, &QueryResult::backlinks};
} // namespace queryresult

inline std::int32_t QueryResult::count(int kind) const
{
    return this->*queryresult::Counts.at(std::size_t(kind));
}

inline void QueryResult::setCount(int kind, std::int32_t value)
{
    if (kind >= 0 && kind < CountKinds)
        this->*queryresult::Counts[std::size_t(kind)] = value;
}
