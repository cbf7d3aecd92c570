/*
 * Serves the fixed sites that SiteStandIn.h describes. LoopbackServer calls serve for each
 * connection. Serve picks an answer by the absolute target that a client using this server as its
 * proxy puts in the request line. The witness address is shared between setWitness and serve, so
 * both reach it only under m_mutex. asked reads the server's own record of requests, so it lists
 * every target in the order it came, answered or not.
 */
#include "SiteStandIn.h"

#include <chrono>
#include <thread>

#include "Gzip.h"

namespace {

// The addresses go in unescaped and in the order given; each becomes one <sitemap><loc> entry.
QByteArray index(const QList<QByteArray> &sitemaps)
{
    QByteArray xml = "<?xml version=\"1.0\"?>\n<sitemapindex "
                     "xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    for (const QByteArray &s : sitemaps)
        xml += "<sitemap><loc>" + s + "</loc></sitemap>\n";
    return xml + "</sitemapindex>\n";
}

} // namespace

// The handler captures this. m_server is declared last, so it is destroyed before m_witness and
// m_mutex, which serve uses.
SiteStandIn::SiteStandIn()
    : m_server(
          std::make_unique<LoopbackServer>([this](LoopbackServer::Connection &c) { serve(c); }))
{}

SiteStandIn::~SiteStandIn() = default;

void SiteStandIn::setWitness(const QByteArray &address)
{
    const std::lock_guard lock(m_mutex);
    m_witness = address;
}

QList<QByteArray> SiteStandIn::asked() const
{
    QList<QByteArray> targets;
    for (const LoopbackServer::Request &r : m_server->requests())
        targets << r.requestLine.split(' ').value(1);
    return targets;
}

void SiteStandIn::serve(LoopbackServer::Connection &c)
{
    // An empty or unknown target falls through to the 404 at the end.
    const QByteArray target = c.request().requestLine.split(' ').value(1);
    const auto xml = [&c](const QByteArray &body) {
        c.respond(body, "200 OK", "Content-Type: application/xml\r\n");
    };
    // The three Sitemap lines differ in case, one carries a trailing comment, lines end in CRLF,
    // and bytes come before the first directive.
    if (target == "http://named.test/robots.txt") {
        c.respond("\xEF\xBB\xBFUser-agent: *\r\nDisallow: /private\r\n"
                  "Sitemap: https://named.test/plain.xml\r\n"
                  "sitemap: https://named.test/packed.xml.gz # gzip\r\n"
                  "SITEMAP: https://named.test/packed-too.xml\r\n");
    } else if (target == "http://named.test/plain.xml") {
        xml("<urlset><url><loc> https://named.test/a?x=1&amp;y=2 </loc></url>"
            "<url><loc>https://www.named.test/b</loc></url>"
            "<url><loc>https://elsewhere.test/c</loc></url>"
            "<url><loc>https://NAMED.test:443/a?x=1&amp;y=2#top</loc></url></urlset>");
    } else if (target == "http://named.test/packed.xml.gz") {
        c.respond(gzipped(urlset("named.test", 3)), "200 OK",
                  "Content-Type: application/x-gzip\r\n");
    } else if (target == "http://named.test/packed-too.xml") {
        // Gzip content behind a plain .xml name and an XML content type.
        xml(gzipped(urlset("named.test", 2, 3)));
    } else if (target == "http://index.test/sitemap.xml") {
        // The chain is sitemap.xml, then level1.xml, then level2.xml, then too-deep.xml, with
        // top-pages.xml and leaf.xml as direct page lists along the way.
        xml(index({"https://index.test/level1.xml", "https://index.test/top-pages.xml"}));
    } else if (target == "http://index.test/top-pages.xml") {
        xml(urlset("index.test", 1));
    } else if (target == "http://index.test/level1.xml") {
        xml(index({"https://index.test/leaf.xml", "https://index.test/level2.xml"}));
    } else if (target == "http://index.test/leaf.xml") {
        xml(urlset("index.test", 2, 1));
    } else if (target == "http://index.test/level2.xml") {
        xml(index({"https://index.test/too-deep.xml"}));
    } else if (target == "http://index.test/too-deep.xml") {
        xml(urlset("index.test", 5, 100));
    } else if (target == "http://huge.test/sitemap.xml") {
        xml(urlset("huge.test", HugeCount));
    } else if (target == "http://hostile.test/robots.txt") {
        c.respond("Sitemap: https://hostile.test/laughs.xml\n"
                  "Sitemap: https://hostile.test/external.xml\n"
                  "Sitemap: https://hostile.test/endless.xml\n"
                  "Sitemap: https://hostile.test/fine.xml\n");
    } else if (target == "http://hostile.test/laughs.xml") {
        // l0 is "lol". Each of l1 to l9 holds ten references to the one before it, so &l9; would
        // expand to 10^9 copies, or 3×10^9 characters.
        QByteArray doc = "<?xml version=\"1.0\"?>\n<!DOCTYPE urlset [\n<!ENTITY l0 \"lol\">\n";
        for (int i = 1; i < 10; ++i) {
            doc += "<!ENTITY l" + QByteArray::number(i) + " \"";
            for (int j = 0; j < 10; ++j)
                doc += "&l" + QByteArray::number(i - 1) + ";";
            doc += "\">\n";
        }
        xml(doc + "]>\n<urlset><url><loc>https://hostile.test/&l9;</loc></url></urlset>");
    } else if (target == "http://hostile.test/external.xml") {
        xml("<?xml version=\"1.0\"?>\n<!DOCTYPE urlset [<!ENTITY x SYSTEM "
            "\"file:///etc/passwd\">]>\n<urlset><url><loc>https://hostile.test/&x;</loc></url>"
            "</urlset>");
    } else if (target == "http://hostile.test/endless.xml") {
        // With no Content-Length and Connection: close, the body only ends when the connection
        // does.
        if (!c.send("HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\nConnection: close\r\n\r\n"
                    "<urlset>"))
            return;
        QByteArray block;
        for (int i = 0; i < 1000; ++i)
            block += "<url><loc>https://hostile.test/again</loc></url>\n";
        // Each block of 1000 entries counts toward m_endlessSent only if its send succeeded; the
        // loop stops once the client hangs up.
        while (c.send(block))
            m_endlessSent += block.size();
    } else if (target == "http://hostile.test/fine.xml") {
        xml(urlset("hostile.test", 1));
    } else if (target == "http://broken.test/robots.txt") {
        // The missing gone.xml and the percent-encoded path reach the final 404, error.xml answers
        // 500, and the ftp address is never requested.
        c.respond("Sitemap: https://broken.test/page.html\nSitemap: https://broken.test/gone.xml\n"
                  "Sitemap: https://broken.test/error.xml\nSitemap: ftp://broken.test/s.xml\n"
                  "Sitemap: https://broken.test/%E6%96%B0%E9%97%BB/map.xml\n");
    } else if (target == "http://slow.test/robots.txt") {
        // A site that answers, but later than anyone waits for.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        c.respond("Sitemap: https://slow.test/sitemap.xml\n");
    } else if (target == "http://away.test/robots.txt") {
        // The witness is copied under the lock, so the lock is not held while answering.
        QByteArray witness;
        {
            const std::lock_guard lock(m_mutex);
            witness = m_witness;
        }
        const QByteArray port = witness.mid(witness.indexOf(':') + 1);
        c.respond("Sitemap: http://" + witness + "/by-address.xml\n" +
                  "Sitemap: http://localhost:" + port + "/by-name.xml\n" +
                  "Sitemap: http://2130706433:" + port + "/as-a-number.xml\n" +
                  "Sitemap: http://away.test@" + witness + "/with-a-user.xml\n" +
                  "Sitemap: https://elsewhere.test/sitemap.xml\n" +
                  "Sitemap: https://www.away.test/own.xml\n" +
                  "Sitemap: https://away.test/moved.xml\n");
    } else if (target == "http://www.away.test/own.xml") {
        xml(urlset("away.test", 1));
    } else if (target == "http://away.test/moved.xml") {
        // The lock is held across the answer, so m_witness cannot change while the Location header
        // is built.
        const std::lock_guard lock(m_mutex);
        c.respond({}, "302 Found", "Location: http://" + m_witness + "/moved.xml\r\n");
    } else if (target == "http://cut.test/robots.txt") {
        QByteArray robots = "Sitemap: https://cut.test/stalled.xml\n"
                            "Sitemap: https://cut.test/entity.xml\n";
        // Padding stops once the text reaches 600 × 1024 = 614,400 bytes, so the last Sitemap line
        // comes after that point.
        while (robots.size() < qsizetype(600) * 1024)
            robots += "# padding padding padding padding padding padding padding padding\n";
        c.respond(robots + "Sitemap: https://cut.test/beyond.xml\n");
    } else if (target == "http://cut.test/stalled.xml") {
        // Half a file, then nothing more for longer than anyone waits.
        if (c.send("HTTP/1.1 200 OK\r\nContent-Type: application/xml\r\n"
                   "Content-Length: 100000\r\n\r\n"
                   "<urlset><url><loc>https://cut.test/kept</loc></url><url><loc>https://cu"))
            c.stall(std::chrono::seconds(20));
    } else if (target == "http://cut.test/entity.xml") {
        // No entity declared; the reference would read as another address.
        xml("<?xml version=\"1.0\"?>\n<!DOCTYPE urlset SYSTEM \"sitemap.dtd\">\n<urlset>"
            "<url><loc>https://cut.test/listed</loc></url>"
            "<url><loc>https://cut.test/ad&x;min</loc></url></urlset>");
    } else if (target == "http://broken.test/page.html") {
        c.respond("<html><body><p>Welcome<br></body></html>", "200 OK",
                  "Content-Type: text/html\r\n");
    } else if (target == "http://broken.test/error.xml") {
        c.respond("oops", "500 Internal Server Error");
    } else {
        // Everything not listed above, such as none.test and the missing broken.test files, gets
        // this 404.
        c.respond("<html><body>Not Found</body></html>", "404 Not Found");
    }
}
