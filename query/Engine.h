#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The search engines a domain's counts are asked of. Baidu answers all
// seven questions (its columns are the history's own); the others give
// the five counts of pages indexed, in all and within each window.
enum class Engine : int
{
    Baidu = 0,
    So360 = 1,
    Sogou = 2,
};

inline constexpr std::array<Engine, 3> AllEngines = {Engine::Baidu, Engine::So360, Engine::Sogou};

// The windows of pages indexed every engine is asked for, in this order.
enum class IndexWindow : int
{
    All = 0,
    Day = 1,
    Week = 2,
    Month = 3,
    Year = 4,
};

inline constexpr int IndexWindows = 5;

namespace engine {

struct Names
{
    const char16_t *name;    // in the `engines` setting and in stored rows
    const char16_t *caption; // as the columns and messages show it
};

inline Names names(Engine e)
{
    switch (e) {
    case Engine::Baidu:
        break;
    case Engine::So360:
        return {u"360", u"360"};
    case Engine::Sogou:
        return {u"sogou", u"搜狗"};
    }
    return {u"baidu", u"百度"};
}

// "baidu", "360", "sogou".
inline QString name(Engine e)
{
    return QString::fromUtf16(names(e).name);
}

// "百度", "360", "搜狗".
inline QString caption(Engine e)
{
    return QString::fromUtf16(names(e).caption);
}

inline std::optional<Engine> fromName(const QString &name)
{
    for (const Engine e : AllEngines) {
        if (engine::name(e) == name)
            return e;
    }
    return std::nullopt;
}

} // namespace engine
