/*
 * Implements pages. run requires --domain and checks that the store knows the domain. It reads the
 * domain's page records and puts them in the page list's order. With --unindexed it keeps only the
 * pages that pagecells::unindexed accepts. It then writes the result as CSV bytes through
 * deliverCsv. Any StoreError on the way becomes a line on stderr and the store-problem exit code.
 */
#include "PagesCommand.h"

#include "store/PageCells.h"
#include "store/Store.h"
#include "store/StoreError.h"

#include <memory>

namespace cli {

PagesCommand::PagesCommand()
    : Command(QStringLiteral("pages"), say("把一个域名的网页及其收录状态导出为 CSV",
                                           "one domain's pages and whether each is indexed, as "
                                           "CSV")),
      m_domain(QStringLiteral("domain"), say("这个域名的网页。", "This domain's pages."),
               QStringLiteral("D")),
      m_unindexed(QStringLiteral("unindexed"),
                  say("只列出站点地图中不确定已收录的网页：未收录、未检查和未能查询的。",
                      "Only the pages in the sitemaps not known to be indexed: not indexed, not "
                      "checked and check failed.")),
      m_out(QStringLiteral("out"),
            say("要写入的文件（默认标准输出）。", "The file to write (default stdout)."),
            QStringLiteral("FILE"))
{
    describe(say(
        "把一个域名的网页（从站点地图读到的）写成 CSV：带字节序标记的 UTF-8，CRLF 换行，列为"
        "网址、状态（已收录、未收录、未检查、未能查询；站点地图中已没有的网页为“已从网站地图"
        "移除”）、发现日期、检查日期、收录日期（第一次查到收录的日子）、推送日期和在网站地图中"
        "（是、否）。站点地图中已没有的网页排在最后。",
        "Writes a domain's pages (as read from its sitemaps) as CSV: UTF-8 with a byte-order "
        "mark, CRLF; the columns are the address, the state (已收录 indexed, 未收录 not indexed, "
        "未检查 not checked, 未能查询 check failed; 已从网站地图移除 for a page the sitemaps no "
        "longer list), the days found, checked, first seen indexed and pushed, and whether the "
        "sitemaps list it (是 yes, 否 no). Pages the sitemaps no longer list come last."));
    addOption(storeOption());
    addOption(m_domain);
    addOption(m_unindexed);
    addOption(m_out);
}

int PagesCommand::run(const QCommandLineParser &parser)
{
    // Both argument checks run before the store is opened; refuse's result is returned as the exit
    // status.
    if (!parser.positionalArguments().isEmpty())
        return commandline::refuse(parser, say("pages 不接受参数", "pages takes no arguments"));
    if (!parser.isSet(m_domain))
        return commandline::refuse(parser, say("pages 需要 --domain", "pages takes --domain"));
    const std::unique_ptr<Store> store = openStore(storePath(parser));
    if (!store)
        return exitcode::StoreProblem;
    QByteArray bytes;
    try {
        // An unknown domain stops the command with the store-problem code before any page is read,
        // instead of producing an empty file.
        if (!knownDomain(*store, parser.value(m_domain)))
            return exitcode::StoreProblem;
        // In the page list's order, so that the file is the one the window
        // saves.
        QList<PageRecord> listed = pagecells::arranged(store->pages(parser.value(m_domain)));
        // Filtering comes after arranging, so the kept pages stay in the page list's relative
        // order. By the option's help text, the pages dropped are the indexed ones.
        if (parser.isSet(m_unindexed))
            listed.removeIf([](const PageRecord &p) { return !pagecells::unindexed(p); });
        bytes = pagecells::csvFile(listed);
    } catch (const StoreError &e) {
        print(stderr, QString::fromUtf8(e.what()) + u'\n');
        return exitcode::StoreProblem;
    }
    // As in export, a missing --out passes an empty path, meaning standard output.
    return deliverCsv(bytes, parser.isSet(m_out) ? parser.value(m_out) : QString());
}

} // namespace cli
