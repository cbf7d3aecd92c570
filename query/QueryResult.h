#pragma once

#include "DateTime.h"

#include <array>
#include <cstdint>

// The answers of the domain whose row is stored next, named like the
// columns of the history table.
struct QueryResult
{
    std::int32_t baidu = 0;
    std::int32_t baidu1 = 0;
    std::int32_t baidu7 = 0;
    std::int32_t baidu30 = 0;
    std::int32_t baidu360 = 0;
    std::int32_t baidudomain = 0;
    QDateTime baiduindex = datetime::zero();
    bool baiduisfirst = false;

    bool operator==(const QueryResult &) const = default;

    // The six counts, by the kind that asks for each (TotalIndexed to
    // Backlinks); the snapshot date has none.
    static constexpr int CountKinds = 6;
    std::int32_t count(int kind) const;
    void setCount(int kind, std::int32_t value);
};

namespace queryresult {
inline constexpr std::array<std::int32_t QueryResult::*, QueryResult::CountKinds> Counts = {
    &QueryResult::baidu,   &QueryResult::baidu1,   &QueryResult::baidu7,
    &QueryResult::baidu30, &QueryResult::baidu360, &QueryResult::baidudomain};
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
