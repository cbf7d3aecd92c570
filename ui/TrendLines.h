#pragma once

#include "TrendChart.h"
#include "store/HistoryRow.h"

#include <QRgb>

#include <array>

// The trend chart's lines as both its halves (the days drawn, the layout)
// know them: their looks and places.
namespace trendlines {

struct SeriesLook
{
    const char *title;
    QRgb colour;
    int width;
    bool active;
};

inline constexpr SeriesLook Looks[TrendChart::SeriesCount] = {
    {"总收录", 0x0000FF, 2, true},    {"昨日收录", 0xFF0000, 2, true},
    {"一周收录", 0x00FFFF, 2, true},  {"一月收录", 0x00FF40, 1, true},
    {"一年收录", 0xFFFF00, 1, true},  {"百度外链", 0xFF00FF, 1, true},
    {"首页位置", 0x000000, 1, false}, {"360收录", 0x1E9E4A, 2, false},
    {"搜狗收录", 0xF07800, 2, false}, {"页面收录", 0x7B3FA0, 2, false},
};

// Baidu's lines fed with counts; the home page position never is.
inline constexpr int CountLines = QueryResult::CountKinds;
inline constexpr int HomePlaceLine = 6;

// The engines' totals, after Baidu's lines.
inline constexpr std::array<Engine, 2> LineEngines = {Engine::So360, Engine::Sogou};

// A line lies flat on zero beside one ten times its height.
inline constexpr double RightAxisShare = 0.1;

// Room in pixels beside a point at the plot's edge for its marker: the
// plot cuts off what lies beyond it.
inline constexpr double MarkerRoom = 8;

// Whether the row's figure of `kind` is drawn: counted, and obtained.
inline bool drawn(const HistoryRow &row, int kind)
{
    if (row.result.count(kind) < 0)
        return false;
    return !row.answers || outcome::obtained((*row.answers)[std::size_t(kind)].outcome);
}

} // namespace trendlines
