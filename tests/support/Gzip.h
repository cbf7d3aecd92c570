#pragma once

// gzip content for tests and benchmarks (sitemaps as sites serve them).

#include <QByteArray>

#include <zlib.h>

inline QByteArray gzipped(const QByteArray &data)
{
    z_stream stream{};
    // 16 + window bits: with a gzip header and trailer.
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(qsizetype(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// A <urlset> of `count` pages https://HOST/page/N.
inline QByteArray urlset(const QByteArray &host, int count, int first = 0)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                     "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n";
    xml.reserve(count * 64 + 200);
    for (int i = first; i < first + count; ++i)
        xml += "<url><loc>https://" + host + "/page/" + QByteArray::number(i) +
               "</loc><lastmod>2026-01-01</lastmod></url>\n";
    return xml + "</urlset>\n";
}
