/*
 * Turns a site's robots.txt and sitemap files into addresses. robotsSitemaps finds the Sitemap
 * lines, and read inflates a gzip file through unpack and streams the XML. read collects each loc
 * and records at most one Problem, which describe words in Chinese or English. PageSet then keeps
 * one domain's pages in the order added, normalised so that spellings of one page count once, up
 * to a cap.
 */
#include "SitemapReader.h"

#include "Wording.h"

#include <QUrl>
#include <QXmlStreamReader>

#include <zlib.h>

#include <algorithm>
#include <memory>

using wording::say;

namespace sitemapreader {

QStringList robotsSitemaps(const QByteArray &robots)
{
    QStringList found;
    // A UTF-8 byte order mark would otherwise stick to the first field's name.
    const QByteArray text = robots.startsWith("\xEF\xBB\xBF") ? robots.mid(3) : robots;
    for (QByteArray line : text.split('\n')) {
        if (const qsizetype hash = line.indexOf('#'); hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed().compare("sitemap", Qt::CaseInsensitive) != 0)
            continue;
        const QString address = QString::fromUtf8(line.mid(colon + 1).trimmed());
        // Order of first mention is kept, and a repeated address is dropped.
        if (!address.isEmpty() && !found.contains(address))
            found << address;
    }
    return found;
}

QString describe(Problem problem)
{
    switch (problem) {
    case Problem::None:
        return {};
    case Problem::NotXml:
        return say("不是 XML 文件", "not XML");
    case Problem::NotSitemap:
        return say("不是站点地图（没有 urlset 或 sitemapindex）",
                   "not a sitemap (no urlset or sitemapindex)");
    case Problem::Hostile:
        return say("声明了实体，可能是恶意文件，已拒绝",
                   "declares entities, possibly hostile; refused");
    case Problem::TooLarge:
        return say("文件太大（超过 50 MB），只读取了前面部分",
                   "too large (over 50 MB); only its beginning was read");
    case Problem::BadGzip:
        return say("gzip 压缩内容已损坏", "its gzip content is damaged");
    case Problem::TooMany:
        return say("地址超过 50000 个，只读取了前 50000 个",
                   "more than 50000 addresses; the first 50000 were read");
    case Problem::Undeclared:
        return say("有地址引用了未声明的实体，这些地址未读取",
                   "some addresses refer to undeclared entities; they were left out");
    }
    return {};
}

Problem unpack(const QByteArray &content, QByteArray &out)
{
    // Content without gzip's two magic bytes is taken as plain text.
    if (!content.startsWith("\x1F\x8B")) {
        out = content;
        return Problem::None;
    }
    out.clear();
    z_stream stream{};
    // 16 + window bits: a gzip header and trailer around the deflate data.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return Problem::BadGzip;
    // inflateEnd runs on every return once initialisation succeeded.
    const std::unique_ptr<z_stream, int (*)(z_stream *)> owner(&stream, inflateEnd);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(content.constData()));
    stream.avail_in = uInt(content.size());
    constexpr qsizetype Chunk = qsizetype(256) * 1024;
    for (;;) {
        const qsizetype at = out.size();
        if (at >= MaxUnpackedSize)
            return Problem::TooLarge;
        // Each pass offers at most 256 KiB and never goes past MaxUnpackedSize, so output stops at
        // that size with TooLarge and keeps what was inflated.
        const qsizetype room = std::min(Chunk, MaxUnpackedSize - at);
        out.resize(at + room);
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + at);
        stream.avail_out = uInt(room);
        const int status = inflate(&stream, Z_NO_FLUSH);
        // Shrinks the buffer to what inflate actually wrote.
        out.resize(at + room - qsizetype(stream.avail_out));
        if (status == Z_STREAM_END) {
            // Members may follow one another; trailing zeros are padding.
            if (stream.avail_in == 0 || *stream.next_in != 0x1F)
                return Problem::None;
            if (inflateReset(&stream) != Z_OK)
                return Problem::BadGzip;
            continue;
        }
        // No progress with the input used up means the stream ended before its trailer; with input
        // left, the loop offers fresh room.
        if (status == Z_BUF_ERROR && stream.avail_in == 0)
            return Problem::BadGzip; // cut short
        if (status != Z_OK && status != Z_BUF_ERROR)
            return Problem::BadGzip;
    }
}

Sitemap read(const QByteArray &content)
{
    Sitemap map;
    QByteArray xml;
    const Problem unpacked = unpack(content, xml);
    // Only damaged gzip stops before parsing; an over-large file is still parsed as far as it was
    // inflated.
    if (unpacked == Problem::BadGzip) {
        map.problem = unpacked;
        return map;
    }
    QXmlStreamReader reader(xml);
    // Entities of a DTD would be expanded by the reader (a document can
    // grow a thousandfold that way) and external ones name other files:
    // a sitemap has no business declaring any, so one that does is
    // refused before its first element. Undeclared references come as
    // EntityReference tokens and are never expanded: a <loc> holding one
    // would read as an address the file never wrote, and is left out.
    bool root = true;
    bool inLoc = false;
    bool locUndeclared = false;
    QString loc;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty() || reader.text().contains(u"ENTITY")) {
                map.problem = Problem::Hostile;
                return map;
            }
            break;
        case QXmlStreamReader::StartElement:
            // Only the first element decides the kind, and an index's addresses are those of
            // further sitemaps.
            if (root) {
                root = false;
                if (reader.name() == u"sitemapindex") {
                    map.index = true;
                } else if (reader.name() != u"urlset") {
                    // Read on only to tell XML of another kind from a page
                    // that is no XML at all.
                    reader.skipCurrentElement();
                    // If the skipped content is malformed, NotXml replaces NotSitemap below.
                    map.problem = Problem::NotSitemap;
                }
            } else if (reader.name() == u"loc") {
                inLoc = true;
                locUndeclared = false;
                loc.clear();
            }
            break;
        case QXmlStreamReader::EntityReference:
            if (inLoc)
                locUndeclared = true;
            break;
        case QXmlStreamReader::Characters:
            if (inLoc)
                loc += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            if (inLoc && reader.name() == u"loc") {
                inLoc = false;
                if (locUndeclared) {
                    // An earlier problem, such as NotSitemap, is kept rather than overwritten.
                    if (map.problem == Problem::None)
                        map.problem = Problem::Undeclared;
                } else if (const QString address = loc.trimmed(); !address.isEmpty()) {
                    // Reading stops at the cap, so in that case a TooLarge from unpacking is not
                    // reported.
                    if (map.addresses.size() >= MaxAddresses) {
                        map.problem = Problem::TooMany;
                        return map;
                    }
                    map.addresses << address;
                }
            }
            break;
        default:
            break;
        }
    }
    // A parse error outranks earlier problems, except TooLarge, which follows so that a cut-off
    // document is not reported as NotXml.
    if (reader.hasError())
        map.problem = Problem::NotXml;
    if (unpacked == Problem::TooLarge)
        map.problem = Problem::TooLarge;
    return map;
}

PageSet::PageSet(const QString &domain, int max)
    : m_domain(QString::fromLatin1(QUrl::toAce(domain.trimmed().toLower()))), m_max(max)
{
    if (m_domain.endsWith(u'.'))
        m_domain.chop(1);
}

QString PageSet::normalised(const QString &address, const QString &asciiDomain)
{
    QUrl url(address, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http" && scheme != u"https"))
        return {};
    // The ASCII form: an address may spell an international name either way.
    QString host = url.host(QUrl::EncodeUnicode).toLower();
    if (host.endsWith(u'.'))
        host.chop(1);
    if (host.isEmpty() || asciiDomain.isEmpty() ||
        (host != asciiDomain && !host.endsWith(u'.' + asciiDomain)))
        return {};
    url.setScheme(scheme);
    url.setHost(host);
    if ((scheme == u"http" && url.port() == 80) || (scheme == u"https" && url.port() == 443))
        url.setPort(-1);
    if (url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    return url.toString(QUrl::RemoveFragment | QUrl::FullyEncoded);
}

bool PageSet::add(const QString &address)
{
    // Off-domain and unreadable addresses are counted together.
    const QString page = normalised(address, m_domain);
    if (page.isEmpty()) {
        ++m_offDomain;
        return false;
    }
    // A repeated page is neither counted nor charged against the cap.
    if (m_seen.contains(page))
        return false;
    // Only new pages past the cap are counted as over.
    if (full()) {
        ++m_overCap;
        return false;
    }
    m_seen.insert(page);
    m_pages << page;
    return true;
}

} // namespace sitemapreader
