#pragma once

#include <iterator>
#include <string>

// The history table's columns in the order every statement reads them.
inline constexpr const char *ShouluColumns[] = {
    "id",          "domain",     "baidu",        "baidu1", "baidu7", "baidu30", "baidu360",
    "baidudomain", "baiduindex", "baiduisfirst", "yyyy",   "mm",     "dd",      "searchtime"};
inline constexpr int ShouluColumnCount = int(std::size(ShouluColumns));

// The columns from `first` on, each as `prefix` + name, joined by
// `separator`.
inline std::string shouluColumns(int first, const char *separator, const char *prefix = "")
{
    std::string out;
    for (int i = first; i < ShouluColumnCount; ++i) {
        if (i > first)
            out += separator;
        out += prefix;
        out += ShouluColumns[i];
    }
    return out;
}

// The outcomes of the history row whose id is `id`, as
// "kind:outcome:status,…" (null when it has none).
inline std::string answersOf(const std::string &id)
{
    return "(select group_concat(a.kind || ':' || a.outcome || ':' || a.status)"
           " from answer a where a.shoulu_id = " +
           id + ")";
}
