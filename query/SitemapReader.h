#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

// Reading what a site says about its pages: the Sitemap lines of its
// robots.txt, sitemap files (a list of pages or an index of further
// sitemaps, plain or gzip), and which of their addresses belong to the
// domain. Pure: fetching is SitemapFetcher's.
namespace sitemapreader {

// Past these a file is not read further: the sitemap protocol's own
// limits, which also bound what a hostile file can cost.
constexpr qsizetype MaxUnpackedSize = qsizetype(50) * 1024 * 1024;
constexpr int MaxAddresses = 50000;

// The addresses of robots.txt's Sitemap lines, in order and once each.
// Empty: the site names none, and /sitemap.xml is where to look.
QStringList robotsSitemaps(const QByteArray &robots);

enum class Problem
{
    None,
    NotXml,     // not well-formed XML (an HTML page, text, a body cut short)
    NotSitemap, // XML, but neither <urlset> nor <sitemapindex>
    Hostile,    // declares entities (entity expansion, external files)
    TooLarge,   // gzip content unpacking past MaxUnpackedSize
    BadGzip,    // gzip content that does not unpack
    TooMany,    // more than MaxAddresses addresses; the first ones are kept
    Undeclared, // a <loc> refers to an entity never declared: that entry left out
};
// The problem in the user's words (Chinese, or English for LANG=C).
QString describe(Problem problem);

struct Sitemap
{
    bool index = false;    // a <sitemapindex>: `addresses` are sitemaps
    QStringList addresses; // <loc> texts, trimmed, entities decoded
    Problem problem = Problem::None;
};

// Reads a sitemap file as it came: gzip (by its magic bytes, whatever the
// name) is unpacked first. What was read before a problem is kept.
Sitemap read(const QByteArray &content);

// Unpacks gzip content into `out`; anything else is copied. Stops at
// MaxUnpackedSize.
Problem unpack(const QByteArray &content, QByteArray &out);

// The pages of one domain: http(s) addresses on the domain or its
// subdomains, without fragments, each once, at most `max` of them.
class PageSet
{
public:
    PageSet(const QString &domain, int max);

    // Whether the address was taken (on the domain, new, room left).
    bool add(const QString &address);
    bool full() const { return m_pages.size() >= m_max; }
    const QStringList &pages() const { return m_pages; }
    int offDomain() const { return m_offDomain; } // addresses left out as another site's
    int overCap() const { return m_overCap; }     // on the domain but past `max`

    // The address as it is kept (host lower case and ASCII, default port
    // and fragment dropped, path as given), or empty when it is not a page
    // of `domain` (given in its ASCII form).
    static QString normalised(const QString &address, const QString &asciiDomain);

private:
    QString m_domain; // ASCII (punycode), lower case
    int m_max;
    QStringList m_pages;
    QSet<QString> m_seen;
    int m_offDomain = 0;
    int m_overCap = 0;
};

} // namespace sitemapreader
