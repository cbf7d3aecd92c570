/*
 * Turns a run's pending rows into tab-separated lines whose columns match rowHeader's, and reports
 * the alerts a run raised. rowLine and rowHeader both take their column names from columnNames, so
 * a header and its rows line up when given the same engine list. tellAlerts writes its counts and
 * the delivery text to stderr, and hands the raised alerts to the desktop notifier.
 */
#include "RunOutput.h"

#include "CliOptions.h"
#include "alerts/AfterRun.h"
#include "alerts/DesktopNotifier.h"
#include "store/ResultCells.h"

#include <QStringList>

namespace cli {
namespace {

// An engine's column as rowLine names it: "360昨日", "sogou day".
QString engineColumnName(const resultcells::EngineColumn &column)
{
    // Indexed by int(column.window); only the English name uses it, and the other language takes
    // resultcells' caption.
    static const char *const windows[IndexWindows] = {"total", "day", "week", "month", "year"};
    return commandline::english()
               ? engine::name(column.engine) + u' ' + QLatin1StringView(windows[int(column.window)])
               : resultcells::caption(column);
}

// rowLine's columns, in the user's language; five more for each engine
// listed beside Baidu, before the last.
QStringList columnNames(const QList<Engine> &engines)
{
    // Nine fixed columns come first, and rowLine labels the answers it lacks from them: answer k
    // takes names[1 + k], so this order decides each answer's label.
    QStringList names = {say("域名", "domain"),
                         say("总收录", "total"),
                         say("昨日收录", "day"),
                         say("一周收录", "week"),
                         say("一月收录", "month"),
                         say("一年收录", "year"),
                         say("百度外链", "backlinks"),
                         say("快照日期", "snapshot"),
                         say("Site首页第一?", "home first")};
    for (const resultcells::EngineColumn &column : resultcells::engineColumns(engines))
        names << engineColumnName(column);
    names << say("未取得", "not obtained");
    return names;
}

} // namespace

QString rowLine(const PendingRow &pending, const QList<Engine> &engines)
{
    const QString &domain = pending.domain;
    const QueryResult &r = pending.result;
    const AnswerRecords &answers = pending.answers;
    HistoryRow row;
    row.result = r;
    row.answers = answers;
    row.engines = pending.engines;
    // Built with no engines, because only the fixed columns are read from it, to label the answers
    // not obtained.
    const QStringList names = columnNames({});
    const QString none = resultcells::NoFigure.toString();
    QStringList fields = {domain};
    // One count for each kind, whose column is Total plus the kind; a count not obtained prints
    // the no-figure text rather than a number.
    for (int kind = 0; kind < QueryResult::CountKinds; ++kind)
        fields << (resultcells::obtained(row, resultcells::Total + kind)
                       ? QString::number(r.count(kind))
                       : none);
    fields << (resultcells::obtained(row, resultcells::Snapshot)
                   ? resultcells::dateText(r.snapshotDate)
                   : none)
           << (!resultcells::obtained(row, resultcells::HomeFirst) ? none
               : r.homePageFirst                                   ? say("是", "yes")
                                                                   : say("否", "no"));
    const QList<resultcells::EngineColumn> columns = resultcells::engineColumns(engines);
    for (const resultcells::EngineColumn &column : columns)
        fields << resultcells::cellText(row, column);
    QStringList missing;
    // Answer k is labelled by names[1 + k], which skips the domain column: in English, answer 0
    // reads "total: " and then why it failed, and answer 2 reads "week: ".
    for (int kind = 0; kind < int(answers.size()); ++kind) {
        const AnswerOutcome o = answers[std::size_t(kind)].outcome;
        if (!outcome::obtained(o))
            missing << names[1 + kind] + say("：", ": ") +
                           outcome::words(o, commandline::english());
    }
    // An engine the row lacks gives a null figure and adds nothing here; only figures that are
    // present and not obtained are listed.
    for (const resultcells::EngineColumn &column : columns) {
        const EngineFigures::Figure *f = resultcells::figureOf(row, column);
        if (f && !outcome::obtained(f->answer.outcome))
            missing << engineColumnName(column) + say("：", ": ") +
                           outcome::words(f->answer.outcome, commandline::english());
    }
    // All the reasons share the last column, joined by semicolons, and the line ends in its own
    // newline.
    fields << missing.join(say("；", "; "));
    return fields.join(u'\t') + u'\n';
}

QString rowHeader(const QList<Engine> &engines)
{
    return columnNames(engines).join(u'\t') + u'\n';
}

void tellAlerts(const QList<AlertRecord> &raised, const QString &delivery,
                std::optional<int> batchAlerts)
{
    // With a batch count above zero, both counts are printed, even when this run raised none;
    // otherwise a count appears only when this run raised any.
    if (batchAlerts && *batchAlerts > 0) {
        print(stderr, say("本次运行产生 %1 条提醒（本批次所有机器共 %2 条）。\n",
                          "%1 alerts raised by this run (%2 by the whole batch, every "
                          "worker).\n")
                          .arg(raised.size())
                          .arg(*batchAlerts));
    } else if (!raised.isEmpty()) {
        print(stderr, say("本次运行产生 %1 条提醒。\n", "%1 alerts raised by this run.\n")
                          .arg(raised.size()));
    }
    // The desktop is told only of the alerts this run raised, never of the batch's.
    if (!raised.isEmpty()) {
        DesktopNotifier desktop;
        afterrun::notify(desktop, raised);
    }
    if (!delivery.isEmpty())
        print(stderr, say("提醒的发送：", "Alerts sent: ") + delivery + u'\n');
}

} // namespace cli
