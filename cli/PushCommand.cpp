/*
 * Implements push. run reads the Baidu push token from the store's settings and takes either the
 * --domain values or every saved domain. It checks that each named domain is known and that the
 * store is writable. It then hands the domains, the token and the current time to core::pushPages.
 * The report's lines are printed and the report decides the exit status.
 */
#include "PushCommand.h"

#include "core/PagePusher.h"
#include "fetch/CurlGlobal.h"
#include "fetch/HttpTransfer.h"
#include "query/DateTime.h"
#include "store/Store.h"
#include "store/StoreError.h"

#include <memory>

namespace cli {

PushCommand::PushCommand()
    : Command(QStringLiteral("push"),
              say("把未收录的网页推送给百度", "push the pages not indexed to Baidu")),
      m_domain(QStringLiteral("domain"),
               say("只推送这个域名（可多次给出）。", "Only this domain (may be repeated)."),
               QStringLiteral("D"))
{
    describe(say(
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
    addOption(storeOption());
    addOption(m_domain);
}

int PushCommand::run(const QCommandLineParser &parser)
{
    if (!parser.positionalArguments().isEmpty())
        return commandline::refuse(parser, say("push 不接受参数", "push takes no arguments"));
    const std::unique_ptr<Store> store = openStore(storePath(parser));
    if (!store)
        return exitcode::StoreProblem;
    QStringList domains;
    QString token;
    try {
        token = core::pushToken(store->settings());
        // An empty token ends the command before any domain or writability check, so nothing is
        // pushed.
        if (token.isEmpty()) {
            print(stderr, say("没有设置百度推送密钥，未推送：请先用 talvexa-cli config "
                              "push.baidu.token 密钥 设置（百度搜索资源平台“普通收录 → API "
                              "提交”中的 token）。\n",
                              "No Baidu push token is set, nothing pushed: set it first with "
                              "talvexa-cli config push.baidu.token TOKEN (the token of the "
                              "search resource platform's API submission).\n"));
            return exitcode::StoreProblem;
        }
        // Named domains are taken as given, repeats included, and each must be known to the store.
        // The saved list is used without that check.
        domains = parser.isSet(m_domain) ? parser.values(m_domain) : store->domains();
        if (parser.isSet(m_domain)) {
            for (const QString &d : std::as_const(domains)) {
                if (!knownDomain(*store, d))
                    return exitcode::StoreProblem;
            }
        }
        // The writability check sits inside the same try as the domain checks, so a StoreError
        // from any of them gives the store-problem code.
        if (!writable(*store, storePath(parser)))
            return exitcode::StoreProblem;
    } catch (const StoreError &e) {
        print(stderr, QString::fromUtf8(e.what()) + u'\n');
        return exitcode::StoreProblem;
    }
    core::PushReport report;
    {
        // The block keeps the curl global state alive only for the push, and
        // HttpTransfer::finishAll is called before CurlGlobal is destroyed at the block's end.
        const CurlGlobal curl;
        report = core::pushPages(*store, domains, token, datetime::now());
        HttpTransfer::finishAll();
    }
    const QStringList lines = report.lines();
    for (qsizetype i = 0; i < lines.size(); ++i)
        print(i < report.domains.size() ? stdout : stderr, lines[i] + u'\n');
    return report.status();
}

} // namespace cli
