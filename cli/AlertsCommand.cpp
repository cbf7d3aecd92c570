/*
 * Implements the alerts subcommand as a Command. The constructor registers the store option and an
 * optional --since date. run checks that date before opening the store, reads the alert log from
 * that day on, and prints one tab-separated line per alert to stdout. A bad date is refused before
 * the store is touched. A store error while reading is printed on stderr and gives the
 * store-problem exit status.
 */
#include "AlertsCommand.h"

#include "alerts/AlertLog.h"
#include "alerts/AlertSettings.h"
#include "query/DateTime.h"
#include "query/SafeText.h"
#include "store/Store.h"
#include "store/StoreError.h"

#include <QDate>

#include <memory>

namespace cli {

AlertsCommand::AlertsCommand()
    : Command(QStringLiteral("alerts"), say("列出提醒", "list the alerts")),
      m_since(QStringLiteral("since"),
              say("只列出这一天（YYYY-MM-DD）及以后的。",
                  "Only those raised on this day (YYYY-MM-DD) or later."),
              QStringLiteral("DATE"))
{
    describe(say("列出数据库中的提醒（从旧到新），以制表符分隔：时间、域名、规则、说明、发送时间。",
                 "Lists the store's alerts, oldest first, tab-separated: time, domain, rule, "
                 "detail, when sent."));
    addOption(storeOption());
    addOption(m_since);
}

int AlertsCommand::run(const QCommandLineParser &parser)
{
    QDate from;
    if (parser.isSet(m_since)) {
        // An impossible date such as 2026-13-01 gives an invalid QDate and is refused. When
        // --since is absent, from stays a null date and the empty-list message then names no day.
        from = QDate::fromString(parser.value(m_since), Qt::ISODate);
        if (!from.isValid())
            return commandline::refuse(parser,
                                       say("--since 应为 YYYY-MM-DD", "--since takes YYYY-MM-DD"));
    }
    const std::unique_ptr<Store> store = openStore(storePath(parser));
    if (!store)
        return exitcode::StoreProblem;
    try {
        const QList<AlertRecord> listed = AlertLog(*store).since(from);
        // Said on stderr: stdout stays the list, empty.
        if (listed.isEmpty())
            print(stderr, from.isValid() ? say("%1 以来没有提醒。\n", "No alerts since %1.\n")
                                               .arg(from.toString(Qt::ISODate))
                                         : say("没有提醒。\n", "No alerts.\n"));
        // What the store holds reaches the terminal as text, whoever wrote it.
        for (const AlertRecord &a : listed) {
            // An alert whose sent time is invalid gets an empty last column, so every line keeps
            // five tab-separated fields.
            print(stdout,
                  QStringList{datetime::toText(a.created), safetext::printable(a.domain),
                              alertsettings::ruleCaption(a.rule), safetext::printable(a.detail),
                              a.sent.isValid() ? datetime::toText(a.sent) : QString()}
                          .join(u'\t') +
                      u'\n');
        }
    } catch (const StoreError &e) {
        print(stderr, QString::fromUtf8(e.what()) + u'\n');
        return exitcode::StoreProblem;
    }
    return exitcode::Ok;
}

} // namespace cli
