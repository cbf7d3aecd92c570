#pragma once

#include "HttpTransfer.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

namespace sitemapreader {
class PageSet;
}

// Finds a domain's pages from its sitemaps: https://D/robots.txt names
// them (else https://D/sitemap.xml is asked), indexes are followed two
// levels deep, and the addresses on the domain are kept (sitemapreader).
// Sitemaps and their redirects stay on the site's own host (D, www.D),
// never an address of this machine or its network.
//
// Asynchronous on the caller's event loop, one file at a time, like
// HttpGet: the transfer stack already tells queued transfers' ends on the
// caller's thread, and the caller (the window or a run) has one. Requests
// go over the machine's own connection as HttpGet's do: the environment's
// proxy, the system's certificates, no lanes, no engine cookies.
class SitemapFetcher : public QObject
{
    Q_OBJECT
public:
    // A response body past this is cut off, compressed or not.
    static constexpr qsizetype MaxFileSize = qsizetype(50) * 1024 * 1024;
    // robots.txt is read up to this, as crawlers do.
    static constexpr qsizetype MaxRobotsSize = qsizetype(512) * 1024;
    // Sitemap files asked per domain at most, whatever its indexes list.
    static constexpr int MaxFiles = 1000;
    // Index → index → list of pages; an index deeper than this is ignored.
    static constexpr int MaxIndexDepth = 2;

    struct Outcome
    {
        QString domain;
        QStringList pages; // on the domain, once each, at most maxPages
        // What went wrong, one line a file: "https://D/x.xml：未找到（404）".
        QStringList problems;
        // robots.txt names no sitemap and /sitemap.xml is not there: not a
        // failure, the site has none.
        bool noSitemap = false;
        int files = 0;     // sitemap files read
        int offDomain = 0; // addresses left out as another site's
        int overCap = 0;   // pages on the domain past maxPages
    };
    using Done = std::function<void(const Outcome &outcome)>;

    explicit SitemapFetcher(QObject *parent = nullptr);
    ~SitemapFetcher() override;

    void setMaxPages(int max) { m_maxPages = max; }
    // Tests: every https address is asked over plain http instead, so that
    // a stand-in reached as http_proxy can answer for any site.
    void setPlainHttpForTests(bool plain) { m_plainHttp = plain; }

    // Starts finding `domain`'s pages unless a search is running (false).
    // `done` is told once, on this thread.
    bool fetch(const QString &domain, Done done);
    bool busy() const { return m_done != nullptr; }
    // Ends the running search; its `done` is not told.
    void abort();

private:
    enum class Step
    {
        Robots,
        Fallback, // /sitemap.xml, robots.txt naming none
        Sitemap,
    };
    struct File
    {
        QString url;
        Step step = Step::Sitemap;
        int depth = 0; // indexes above it
    };

    void next();
    void ended(const File &file, const HttpTransfer::Result &result);
    void read(const File &file, const QByteArray &body, bool cut);
    void queueSitemap(const QString &url, int depth);
    void problem(const QString &url, const QString &why);
    void finish();
    HttpRequest request(const QString &url, qsizetype limit) const;

    int m_maxPages = 1000;
    bool m_plainHttp = false;
    Done m_done;
    Outcome m_outcome;
    std::unique_ptr<sitemapreader::PageSet> m_pages;
    std::deque<File> m_queue;
    QSet<QString> m_asked;
    bool m_tooManyTold = false;
    // The hosts the domain's sitemaps and their redirects may be on.
    QList<QByteArray> m_hosts;
    QPointer<HttpTransfer::Queued> m_transfer;
};
