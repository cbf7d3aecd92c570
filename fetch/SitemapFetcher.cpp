#include "SitemapFetcher.h"

#include "query/ShownUrl.h"
#include "query/SitemapReader.h"
#include "query/Wording.h"

#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

using wording::say;

namespace {

// A host as compared: lower case ASCII, without a closing dot.
QByteArray plainHost(const QUrl &url)
{
    QByteArray host = QUrl::toAce(url.host()).toLower();
    if (host.endsWith('.'))
        host.chop(1);
    return host;
}

// The proxy libcurl would take from the environment for `url` (http_proxy,
// https_proxy, all_proxy, no_proxy as libcurl reads them); empty: direct.
QByteArray environmentProxy(const QUrl &url)
{
    const bool https = url.scheme().compare(u"https", Qt::CaseInsensitive) == 0;
    QByteArray proxy = qgetenv(https ? "https_proxy" : "http_proxy");
    for (const char *name : {https ? "HTTPS_PROXY" : "", "all_proxy", "ALL_PROXY"}) {
        if (proxy.isEmpty() && *name)
            proxy = qgetenv(name);
    }
    if (proxy.isEmpty())
        return {};
    QByteArray skipped = qgetenv("no_proxy");
    if (skipped.isEmpty())
        skipped = qgetenv("NO_PROXY");
    const QByteArray host = plainHost(url);
    for (QByteArray entry : skipped.split(',')) {
        entry = entry.trimmed().toLower();
        if (entry == "*")
            return {};
        while (entry.startsWith('.'))
            entry.remove(0, 1);
        if (!entry.isEmpty() && (host == entry || host.endsWith('.' + entry)))
            return {};
    }
    return proxy;
}

} // namespace

SitemapFetcher::SitemapFetcher(QObject *parent) : QObject(parent) {}

SitemapFetcher::~SitemapFetcher()
{
    abort();
}

bool SitemapFetcher::fetch(const QString &domain, Done done)
{
    if (busy() || !done)
        return false;
    m_done = std::move(done);
    m_outcome = Outcome{};
    m_outcome.domain = domain;
    m_pages = std::make_unique<sitemapreader::PageSet>(domain, m_maxPages);
    m_queue.clear();
    m_asked.clear();
    m_tooManyTold = false;
    const QString host = QString::fromLatin1(QUrl::toAce(domain));
    // The site's own host, its www. form and its bare form: names compared,
    // never resolved, as any other name may lead to this machine.
    QByteArray own = QUrl::toAce(domain.trimmed()).toLower();
    if (own.endsWith('.'))
        own.chop(1);
    m_hosts = {own, "www." + own};
    if (own.startsWith("www.") && own.count('.') > 1)
        m_hosts << own.mid(4);
    m_queue.push_back({QStringLiteral("https://%1/robots.txt").arg(host), Step::Robots, 0});
    // Never told from within the call: the caller may not be ready for it.
    QTimer::singleShot(0, this, [this] { next(); });
    return true;
}

void SitemapFetcher::abort()
{
    if (m_transfer) {
        m_transfer->detach();
        m_transfer->abort();
    }
    m_transfer = nullptr;
    m_queue.clear();
    m_done = nullptr;
}

HttpRequest SitemapFetcher::request(const QString &url, qsizetype limit) const
{
    HttpRequest r;
    r.url = url.toUtf8();
    if (m_plainHttp && r.url.startsWith("https://"))
        r.url.replace(0, 5, "http");
    r.freshConnection = true;
    // Redirects stay on the site. A proxy connects where it is told; a
    // direct connection goes to public addresses only, whatever the
    // site's name resolves to.
    r.redirects = HttpRequest::Redirects::WithinHosts;
    r.redirectHosts = m_hosts;
    r.proxy = environmentProxy(QUrl::fromEncoded(r.url));
    r.publicOnly = r.proxy->isEmpty();
    r.timeouts = HttpTransfer::timeouts();
    r.caBundle = HttpTransfer::certificateAuthorities();
    r.agent = "Mozilla/5.0 (compatible; Talvexa sitemap reader)";
    r.headers << "Accept: application/xml, text/xml, text/plain, */*";
    r.maxBodySize = limit;
    return r;
}

void SitemapFetcher::next()
{
    if (!m_done)
        return;
    if (m_queue.empty() || m_pages->full()) {
        finish();
        return;
    }
    const File file = m_queue.front();
    m_queue.pop_front();
    const qsizetype limit = file.step == Step::Robots ? MaxRobotsSize : MaxFileSize;
    m_transfer = HttpTransfer::startQueued(request(file.url, limit), {},
                                           [this, file](const HttpTransfer::Result &result) {
                                               m_transfer = nullptr;
                                               ended(file, result);
                                               next();
                                           });
}

void SitemapFetcher::ended(const File &file, const HttpTransfer::Result &result)
{
    const bool found = result.status >= 200 && result.status < 300 && result.succeeded;
    // Whatever cut the body short after some of it came (a stall, the time
    // limit, a reset): what came is read, and the cut told.
    const bool cutShort = found && !result.bodyCut && !result.error.isEmpty();
    const QString cutWhy =
        result.code == CURLE_OPERATION_TIMEDOUT
            ? say("传输停滞或超时（%1），只读取了前面部分",
                  "the transfer stalled or timed out (%1); only its beginning was read")
                  .arg(result.error)
            : say("传输中断（%1），只读取了前面部分",
                  "the transfer broke off (%1); only its beginning was read")
                  .arg(result.error);
    if (result.offHosts || result.refusedAddress)
        problem(file.url, result.error);
    if (file.step == Step::Robots) {
        QByteArray robots = found ? result.body : QByteArray();
        if (found && (result.bodyCut || cutShort)) {
            problem(file.url, result.bodyCut ? say("超过 512 KB，只读取了前 512 KB",
                                                   "over 512 KB; only its first 512 KB were read")
                                             : cutWhy);
            // Its last line may be cut in the middle of an address.
            robots.truncate(robots.lastIndexOf('\n') + 1);
        }
        // robots.txt missing or unreadable counts as naming no sitemap.
        const QStringList named = sitemapreader::robotsSitemaps(robots);
        for (const QString &url : named)
            queueSitemap(url, 0);
        if (named.isEmpty()) {
            const QString host = QString::fromLatin1(QUrl::toAce(m_outcome.domain));
            m_queue.push_back(
                {QStringLiteral("https://%1/sitemap.xml").arg(host), Step::Fallback, 0});
        }
        return;
    }
    if (result.offHosts || result.refusedAddress)
        return;
    if (result.status == 404 || result.status == 410) {
        if (file.step == Step::Fallback)
            m_outcome.noSitemap = true;
        else
            problem(file.url, say("未找到（%1）", "not found (%1)").arg(result.status));
        return;
    }
    if (result.status != 0 && (result.status < 200 || result.status >= 300)) {
        problem(file.url, say("服务器回答 %1", "the server answered %1").arg(result.status));
        return;
    }
    if (!result.succeeded) {
        problem(file.url, say("无法读取：%1", "could not be read: %1").arg(result.failure()));
        return;
    }
    if (result.bodyCut)
        problem(file.url, say("文件太大（超过 50 MB），只读取了前面部分",
                              "too large (over 50 MB); only its beginning was read"));
    else if (cutShort)
        problem(file.url, cutWhy);
    read(file, result.body, result.bodyCut || cutShort);
}

void SitemapFetcher::read(const File &file, const QByteArray &body, bool cut)
{
    ++m_outcome.files;
    const sitemapreader::Sitemap map = sitemapreader::read(body);
    // A body cut off ends mid-element: its size was told, not that.
    if (map.problem != sitemapreader::Problem::None &&
        !(cut && map.problem == sitemapreader::Problem::NotXml))
        problem(file.url, sitemapreader::describe(map.problem));
    if (map.index) {
        if (file.depth >= MaxIndexDepth) {
            problem(file.url, say("站点地图索引嵌套超过两层，已忽略",
                                  "sitemap indexes nested more than two deep; ignored"));
            return;
        }
        for (const QString &url : map.addresses)
            queueSitemap(url, file.depth + 1);
        return;
    }
    for (const QString &address : map.addresses)
        m_pages->add(address);
}

void SitemapFetcher::queueSitemap(const QString &url, int depth)
{
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    if (scheme != u"http" && scheme != u"https") {
        problem(url, say("不是 http 或 https 地址", "not an http or https address"));
        return;
    }
    if (!m_hosts.contains(plainHost(parsed)) || !parsed.userInfo().isEmpty()) {
        problem(url, say("不在本站，未读取", "not on the site; not read"));
        return;
    }
    // Asked as read here: another reader of the address could find
    // another host in it.
    const QString asked = parsed.toString(QUrl::FullyEncoded);
    if (m_asked.contains(asked))
        return;
    if (m_asked.size() >= MaxFiles) {
        if (!m_tooManyTold)
            problem(url, say("站点地图超过 %1 个，其余的未读取",
                             "more than %1 sitemaps; the rest were not read")
                             .arg(MaxFiles));
        m_tooManyTold = true;
        return;
    }
    m_asked.insert(asked);
    m_queue.push_back({asked, Step::Sitemap, depth});
}

void SitemapFetcher::problem(const QString &url, const QString &why)
{
    // As a person reads it: an international host and path in their own letters.
    m_outcome.problems << say("%1：%2", "%1: %2").arg(shownurl::shownAddress(url), why);
}

void SitemapFetcher::finish()
{
    m_outcome.pages = m_pages->pages();
    m_outcome.offDomain = m_pages->offDomain();
    m_outcome.overCap = m_pages->overCap();
    m_queue.clear();
    const Done done = std::move(m_done);
    m_done = nullptr;
    done(m_outcome);
}
