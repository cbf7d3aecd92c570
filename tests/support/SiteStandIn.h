#pragma once

// Web sites with sitemaps, on 127.0.0.1, for tests and benchmarks. The
// client reaches it as its http proxy and asks plain http (the sitemap
// fetcher's test mode); the host of each absolute request decides the site:
//
//   named.test    robots.txt names a plain and a gzip sitemap (served as
//                 .xml.gz and, gzip all the same, as .xml); addresses of
//                 other sites among its pages
//   index.test    no robots.txt; sitemap.xml an index → index → pages, and
//                 an index three deep that is ignored
//   none.test     neither robots.txt nor sitemap.xml
//   huge.test     sitemap.xml with HugeCount pages (over a file's 50,000)
//   hostile.test  robots.txt names "billion laughs", an external entity,
//                 an endless body and a page of its own
//   broken.test   robots.txt names an HTML page, missing files (one under a Chinese path) and a
//                 server error
//   slow.test     robots.txt answered two seconds late
//   away.test     robots.txt names sitemaps on this machine (the witness
//                 set by setWitness, by address, by name, as a number),
//                 on another site, and one on its www. form; a sitemap
//                 that redirects to the witness
//   cut.test      robots.txt past 512 KB, its last sitemap beyond; a
//                 sitemap that stalls half way; one whose <loc> refers to
//                 an entity never declared

#include "LoopbackServer.h"

#include <QByteArray>
#include <QList>

#include <atomic>
#include <memory>
#include <mutex>

class SiteStandIn
{
public:
    static constexpr int HugeCount = 50001;

    SiteStandIn();
    ~SiteStandIn();
    SiteStandIn(const SiteStandIn &) = delete;
    SiteStandIn &operator=(const SiteStandIn &) = delete;

    bool listening() const { return m_server->listening(); }
    // "http://127.0.0.1:PORT", for http_proxy.
    QByteArray proxy() const { return "http://" + m_server->address(); }
    // The absolute addresses asked, in order.
    QList<QByteArray> asked() const;
    // "127.0.0.1:PORT" of a server no request may reach, for away.test.
    void setWitness(const QByteArray &address);
    // Bytes of the endless body sent before the client hung up.
    qint64 endlessSent() const { return m_endlessSent.load(); }

private:
    void serve(LoopbackServer::Connection &c);

    std::atomic<qint64> m_endlessSent{0};
    mutable std::mutex m_mutex;
    QByteArray m_witness;
    std::unique_ptr<LoopbackServer> m_server;
};
