#include "AlertRules.h"

#include "query/Engine.h"
#include "query/QueryKind.h"
#include "query/ShownUrl.h"
#include "store/CarriedFigures.h"
#include "store/ResultCells.h"

#include <QLocale>

namespace alertrules {
namespace {

constexpr int Total = int(QueryKind::TotalIndexed);
constexpr int Day = int(QueryKind::IndexedDay);

QString figure(qint64 value)
{
    return QLocale(QLocale::English).toString(value);
}

QString dayText(const HistoryRow &row)
{
    return row.searchtime.date().toString(QStringLiteral("yyyy-MM-dd"));
}

// How many calendar days, from the newest back, `holds` is true of.
template <typename Holds> int streak(const QList<HistoryRow> &days, Holds holds)
{
    int count = 0;
    QDate expected = days.first().searchtime.date();
    for (const HistoryRow &day : days) {
        if (day.searchtime.date() != expected || !holds(day))
            break;
        ++count;
        expected = expected.addDays(-1);
    }
    return count;
}

// The engine was asked and gave no figure: blocked, failed, unrecognised.
// A snapshot date the engine no longer shows ("none") is no failure, nor
// is a search a stopped run never sent.
bool failed(const HistoryRow &row, int kind)
{
    if (row.answers) {
        const AnswerOutcome o = (*row.answers)[std::size_t(kind)].outcome;
        return o != AnswerOutcome::NotAsked && !outcome::obtained(o);
    }
    return kind != int(QueryKind::Snapshot) && row.result.count(kind) < 0;
}

QString kindCaption(int kind)
{
    // The list's columns: the total at 3, then the others in kind order.
    return resultcells::caption(kind + resultcells::Total);
}

// The engine's figure of the window in the row; none where the row's run
// did not ask that engine.
const EngineFigures::Figure *figureOf(const HistoryRow &row, Engine engine, int window)
{
    for (const EngineFigures &e : row.engines) {
        if (e.engine == engine)
            return &e.figures[std::size_t(window)];
    }
    return nullptr;
}

bool engineObtained(const HistoryRow &row, Engine engine, int window)
{
    const EngineFigures::Figure *f = figureOf(row, engine, window);
    return f && outcome::obtained(f->answer.outcome);
}

// As failed() for Baidu's: asked, and no figure came.
bool engineFailed(const HistoryRow &row, Engine engine, int window)
{
    const EngineFigures::Figure *f = figureOf(row, engine, window);
    return f && f->answer.outcome != AnswerOutcome::NotAsked &&
           !outcome::obtained(f->answer.outcome);
}

// Gone, drop and rise of a total read `now` against `then`, read on the
// day `before`; `suffix` tells the engine's rules from Baidu's.
void weighTotals(QList<Found> &found, qint64 now, qint64 then, const HistoryRow &before,
                 const AlertSettings &s, const QString &suffix)
{
    const QString change =
        QStringLiteral("%1 → %2（与 %3 比）").arg(figure(then), figure(now), dayText(before));
    const bool gone = s.gone && now == 0 && then > 0;
    if (gone)
        found.append({QStringLiteral("gone") + suffix, change});
    if (!gone && s.drop > 0 && then > 0 && (then - now) * 100 >= qint64(s.drop) * then)
        found.append({QStringLiteral("drop") + suffix,
                      QStringLiteral("%1%，").arg((then - now) * 100 / then) + change});
    if (s.rise > 0 && then > 0 && (now - then) * 100 >= qint64(s.rise) * then)
        found.append({QStringLiteral("rise") + suffix,
                      QStringLiteral("%1%，").arg((now - then) * 100 / then) + change});
}

QString missingDetail(const QStringList &captions, int days)
{
    return QStringLiteral("%1（已连续 %2 天）").arg(captions.join(QStringLiteral("、"))).arg(days);
}

// The same rules over another engine's figures: its total, and its
// windows' streaks of figures not obtained.
void weighEngine(QList<Found> &found, const QList<HistoryRow> &days, Engine engine,
                 const AlertSettings &s)
{
    const QString suffix = u'.' + engine::name(engine);
    constexpr int All = int(IndexWindow::All);
    const HistoryRow &today = days.first();
    const HistoryRow *before = nullptr;
    for (qsizetype i = 1; i < days.size() && !before; ++i) {
        if (engineObtained(days[i], engine, All))
            before = &days[i];
    }
    if (before && engineObtained(today, engine, All))
        weighTotals(found, figureOf(today, engine, All)->count,
                    figureOf(*before, engine, All)->count, *before, s, suffix);
    if (s.missing > 0) {
        QStringList windows;
        for (int window = 0; window < IndexWindows; ++window) {
            if (streak(days, [engine, window](const HistoryRow &d) {
                    return engineFailed(d, engine, window);
                }) == s.missing)
                // Each window is the Baidu question of the same name.
                windows << kindCaption(window);
        }
        if (!windows.isEmpty())
            found.append({QStringLiteral("missing") + suffix, missingDetail(windows, s.missing)});
    }
}

} // namespace

QList<Found> evaluate(const QList<HistoryRow> &days, const AlertSettings &s)
{
    QList<Found> found;
    if (days.isEmpty())
        return found;
    const HistoryRow &today = days.first();

    const HistoryRow *before = nullptr;
    for (qsizetype i = 1; i < days.size() && !before; ++i) {
        if (carriedfigures::obtained(days[i], Total))
            before = &days[i];
    }
    if (before && carriedfigures::obtained(today, Total)) {
        weighTotals(found, today.result.count(Total), before->result.count(Total), *before, s, {});
        if (s.home && before->result.homePageFirst && !today.result.homePageFirst)
            found.append(
                {QStringLiteral("home"),
                 QStringLiteral("site 查询的第一条不再是首页（%1 时还是）").arg(dayText(*before))});
    }
    if (s.idle > 0 && streak(days, [](const HistoryRow &d) {
                          return carriedfigures::obtained(d, Day) && d.result.count(Day) == 0;
                      }) == s.idle)
        found.append(
            {QStringLiteral("idle"), QStringLiteral("昨日收录已连续 %1 天为 0").arg(s.idle)});
    if (s.missing > 0) {
        QStringList kinds;
        for (int kind = 0; kind < AnswersPerDomain; ++kind) {
            if (streak(days, [kind](const HistoryRow &d) { return failed(d, kind); }) == s.missing)
                kinds << kindCaption(kind);
        }
        if (!kinds.isEmpty())
            found.append({QStringLiteral("missing"), missingDetail(kinds, s.missing)});
    }
    for (const Engine engine : s.engines)
        weighEngine(found, days, engine, s);
    return found;
}

Found pagesDropped(const QList<PageRecord> &dropped)
{
    // A message's few lines, not a site's whole sitemap.
    constexpr qsizetype Listed = 5;
    QStringList addresses;
    for (const PageRecord &page : dropped.mid(0, Listed))
        addresses << shownurl::shownAddress(page.address);
    QString detail = addresses.join(QStringLiteral("、"));
    if (dropped.size() > Listed)
        detail += QStringLiteral(" 等 %1 个").arg(dropped.size());
    return {QStringLiteral("pages"), detail};
}

} // namespace alertrules
