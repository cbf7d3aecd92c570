/*
 * Implements the push and pages subcommands. push opens the store and reads the push token from
 * its settings. It then picks the domains: every saved one, or each --domain once the store is
 * confirmed to know it. After checking the store is writable, it runs core::pushPages under a
 * CurlGlobal and prints the report. pages sorts one domain's page records into the page list's
 * order, optionally keeps only those not known to be indexed, and hands the CSV bytes to
 * deliverCsv.
 */
#include "CliPages.h"

#include "CliOptions.h"
#include "core/PagePusher.h"
#include "fetch/CurlGlobal.h"
#include "fetch/HttpTransfer.h"
#include "query/DateTime.h"
#include "store/PageCells.h"
#include "store/Store.h"
#include "store/StoreError.h"

#include <memory>

namespace cli {
namespace {

// Both commands share the --domain option with the value name D; only the explanation differs.
QCommandLineOption domainOption(const QString &explanation)
{
    return QCommandLineOption(QStringLiteral("domain"), explanation, QStringLiteral("D"));
}

// A domain the store knows nothing of (not in the list, no page) is most
// likely mistyped, and refused as export refuses it.
bool known(Store &store, const QString &domain)
{
    // The same test as knownDomain: a case-insensitive match in the list, or any page record under
    // the name.
    if (store.domains().contains(domain, Qt::CaseInsensitive) || !store.pages(domain).isEmpty())
        return true;
    print(stderr, say("数据库中没有域名 %1：它不在域名列表中，也没有页面记录。\n",
                      "The store has no domain %1: it is not in the domain list and has no "
                      "pages.\n")
                      .arg(domain));
    return false;
}

} // namespace

int push(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(say(
        "把每个保存的域名（或 --domain 给出的域名）中检查为未收录、今天还没推送过的网页推送给"
        "百度（数据库设置 push.baidu.token），每个域名一行：接受、拒绝的个数和今天剩余的配额。"
        "站点今天的配额用完后不再推送网址，未被接受的网页明天再推送。"
        "退出状态：0 要推送的网页全部被接受（或没有要推送的），3 "
        "有未被接受的（配额用完、网址无效……），1 推送密钥无效、未设置或数据库问题，"
        "2 参数错误。",
        "Pushes to Baidu the pages of every saved domain (or of each --domain) that were checked "
        "and found not indexed and were not pushed today (the store's setting push.baidu.token), "
        "a line a domain: how many were accepted and refused, and what is left of today's "
        "quota. No address goes to a site whose quota is spent; those not accepted go the next "
        "day. Exit status: 0 every page to push was accepted (or none was to push), 3 some were "
        "not (quota spent, not valid…), 1 "
        "the token was refused or is not set, or a store problem, 2 bad arguments."));
    parser.addOption(storeOption());
    const QCommandLineOption domain =
        domainOption(say("只推送这个域名（可多次给出）。", "Only this domain (may be repeated)."));
    parser.addOption(domain);
    if (const int status = parse(parser, arguments); status >= 0)
        return status;
    // Anything left after the options is a usage error, because push works only from options and
    // settings.
    if (!parser.positionalArguments().isEmpty())
        return commandline::refuse(parser, say("push 不接受参数", "push takes no arguments"));
    const std::unique_ptr<Store> store = openStore(parser.value(QStringLiteral("store")));
    if (!store)
        return exitcode::StoreProblem;
    QStringList domains;
    QString token;
    try {
        token = core::pushToken(store->settings());
        // An empty token stops the command with exit status 1, before any domain is read or any
        // request is made.
        if (token.isEmpty()) {
            print(stderr, say("没有设置百度推送密钥，未推送：请先用 talvexa-cli config "
                              "push.baidu.token 密钥 设置（百度搜索资源平台“普通收录 → API "
                              "提交”中的 token）。\n",
                              "No Baidu push token is set, nothing pushed: set it first with "
                              "talvexa-cli config push.baidu.token TOKEN (the token of the "
                              "search resource platform's API submission).\n"));
            return exitcode::StoreProblem;
        }
        // Repeated --domain values are taken in the order given. The first unknown one ends the
        // command with exit status 1 before anything is pushed.
        domains = parser.isSet(domain) ? parser.values(domain) : store->domains();
        if (parser.isSet(domain)) {
            for (const QString &d : std::as_const(domains)) {
                if (!known(*store, d))
                    return exitcode::StoreProblem;
            }
        }
        // Writability is checked before pushing, so a store that cannot take rows fails with exit
        // status 1 before any request is sent.
        if (!writable(*store, parser.value(QStringLiteral("store"))))
            return exitcode::StoreProblem;
    } catch (const StoreError &e) {
        print(stderr, QString::fromUtf8(e.what()) + u'\n');
        return exitcode::StoreProblem;
    }
    core::PushReport report;
    {
        // finishAll is called inside this scope, while the CurlGlobal object still exists.
        const CurlGlobal curl;
        report = core::pushPages(*store, domains, token, datetime::now());
        HttpTransfer::finishAll();
    }
    const QStringList lines = report.lines();
    for (qsizetype i = 0; i < lines.size(); ++i)
        print(i < report.domains.size() ? stdout : stderr, lines[i] + u'\n');
    return report.status();
}

int pages(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(say(
        "把一个域名的网页（从站点地图读到的）写成 CSV：带字节序标记的 UTF-8，CRLF 换行，列为"
        "网址、状态（已收录、未收录、未检查、未能查询；站点地图中已没有的网页为“已从网站地图"
        "移除”）、发现日期、检查日期、收录日期（第一次查到收录的日子）、推送日期和在网站地图中"
        "（是、否）。站点地图中已没有的网页排在最后。",
        "Writes a domain's pages (as read from its sitemaps) as CSV: UTF-8 with a byte-order "
        "mark, CRLF; the columns are the address, the state (已收录 indexed, 未收录 not indexed, "
        "未检查 not checked, 未能查询 check failed; 已从网站地图移除 for a page the sitemaps no "
        "longer list), the days found, checked, first seen indexed and pushed, and whether the "
        "sitemaps list it (是 yes, 否 no). Pages the sitemaps no longer list come last."));
    parser.addOption(storeOption());
    const QCommandLineOption domain = domainOption(say("这个域名的网页。", "This domain's pages."));
    const QCommandLineOption unindexed(
        QStringLiteral("unindexed"),
        say("只列出站点地图中不确定已收录的网页：未收录、未检查和未能查询的。",
            "Only the pages in the sitemaps not known to be indexed: not indexed, not checked "
            "and check failed."));
    const QCommandLineOption out(
        QStringLiteral("out"),
        say("要写入的文件（默认标准输出）。", "The file to write (default stdout)."),
        QStringLiteral("FILE"));
    parser.addOption(domain);
    parser.addOption(unindexed);
    parser.addOption(out);
    if (const int status = parse(parser, arguments); status >= 0)
        return status;
    if (!parser.positionalArguments().isEmpty())
        return commandline::refuse(parser, say("pages 不接受参数", "pages takes no arguments"));
    if (!parser.isSet(domain))
        return commandline::refuse(parser, say("pages 需要 --domain", "pages takes --domain"));
    const std::unique_ptr<Store> store = openStore(parser.value(QStringLiteral("store")));
    if (!store)
        return exitcode::StoreProblem;
    QByteArray bytes;
    try {
        // QCommandLineParser::value returns the last --domain when the option is repeated, so
        // pages always lists a single domain.
        if (!known(*store, parser.value(domain)))
            return exitcode::StoreProblem;
        // In the page list's order, so that the file is the one the window
        // saves.
        QList<PageRecord> listed = pagecells::arranged(store->pages(parser.value(domain)));
        // --unindexed filters after arranging, so the pages kept stay in the page list's order.
        if (parser.isSet(unindexed))
            listed.removeIf([](const PageRecord &p) { return !pagecells::unindexed(p); });
        bytes = pagecells::csvFile(listed);
    } catch (const StoreError &e) {
        print(stderr, QString::fromUtf8(e.what()) + u'\n');
        return exitcode::StoreProblem;
    }
    // Without --out the bytes go to stdout. The CSV is built fully in memory first, so a store
    // error produces no partial output.
    return deliverCsv(bytes, parser.isSet(out) ? parser.value(out) : QString());
}

} // namespace cli
