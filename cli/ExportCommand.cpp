/*
 * Implements the export subcommand. The constructor registers the store, --domain and --out
 * options. run opens the store and gathers rows: either the latest row of every listed domain, or
 * one domain's rows passed through carriedfigures::byDay with its day history's figures taken in.
 * It turns the rows into CSV bytes and hands them to deliverCsv. A StoreError raised while reading
 * becomes a line on stderr and the store-problem exit code.
 */
#include "ExportCommand.h"

#include "query/ClientSettings.h"
#include "store/CarriedFigures.h"
#include "store/CsvWriter.h"
#include "store/EngineFigureRows.h"
#include "store/Store.h"
#include "store/StoreError.h"

#include <memory>

namespace cli {

ExportCommand::ExportCommand()
    : Command(QStringLiteral("export"), say("把总览或一个域名的历史导出为 CSV",
                                            "the overview or one domain's history as CSV")),
      m_domain(QStringLiteral("domain"),
               say("这个域名每天的历史。", "The daily history of this domain."),
               QStringLiteral("D")),
      m_out(QStringLiteral("out"),
            say("要写入的文件（默认标准输出）。", "The file to write (default stdout)."),
            QStringLiteral("FILE"))
{
    describe(say("把总览（列表中每个域名的最新一行）或一个域名每天的历史写成 CSV："
                 "带字节序标记的 UTF-8，CRLF 换行，列与结果列表相同。",
                 "Writes the overview (the latest row of every listed domain) or one domain's "
                 "daily history as CSV: UTF-8 with a byte-order mark, CRLF, the results list's "
                 "columns."));
    addOption(storeOption());
    addOption(m_domain);
    addOption(m_out);
}

int ExportCommand::run(const QCommandLineParser &parser)
{
    // Positional arguments are refused, with the help text appended, before the store is opened.
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, say("export 不接受参数\n", "export takes no arguments\n") +
                          commandline::helpText(parser));
        return exitcode::BadArguments;
    }
    const std::unique_ptr<Store> store = openStore(storePath(parser));
    if (!store)
        return exitcode::StoreProblem;
    // Whether --domain is set is tested apart from its value, so a --domain given an empty string
    // still takes the one-domain path.
    const bool oneDomain = parser.isSet(m_domain);
    const QString domain = parser.value(m_domain);
    QByteArray bytes;
    try {
        // As the window shows them: a later failed attempt hides no figure.
        QList<HistoryRow> rows;
        if (oneDomain) {
            rows = carriedfigures::byDay(store->rowsOf(domain));
            enginefigurerows::takeFigures(rows, store->dayHistory(domain));
        } else {
            rows = store->latestRows();
        }
        // A domain the store knows nothing of is most likely mistyped: an
        // empty file would pass for a history with no days.
        if (oneDomain && rows.isEmpty() &&
            !store->domains().contains(domain, Qt::CaseInsensitive)) {
            print(stderr, say("数据库中没有域名 %1：它不在域名列表中，也没有查询记录。\n",
                              "The store has no domain %1: it is not in the domain list and has "
                              "no rows.\n")
                              .arg(domain));
            return exitcode::StoreProblem;
        }
        // The engine columns come from otherEngines() of the store's settings as read through
        // settings::fromValues.
        bytes = csv::resultsFile(rows, settings::fromValues(store->settings()).otherEngines());
    } catch (const StoreError &e) {
        print(stderr, QString::fromUtf8(e.what()) + u'\n');
        return exitcode::StoreProblem;
    }
    // Without --out, an empty path goes to deliverCsv, which the option's help text describes as
    // standard output. deliverCsv's result is the exit status.
    return deliverCsv(bytes, parser.isSet(m_out) ? parser.value(m_out) : QString());
}

} // namespace cli
