#include "PageReader.h"

#include "Codec.h"
#include "TextModel.h"

#include <limits>

// The count of today's layout, in any of the forms its pages show it.
namespace pagereader {
namespace {

QByteArray gbk(const char16_t *text)
{
    return codec::toCp936(QStringView(text));
}

struct CountMarkers
{
    // The texts around the count on today's pages, in code page 936.
    QByteArray siteBox = gbk(u"找到相关结果数");
    QByteArray about = gbk(u"约");
    QByteArray unit = gbk(u"个");
    QByteArray siteTotal = gbk(u"该网站共有");
    QByteArray siteTotalEnd = gbk(u"个网页被百度收录");
    QByteArray resultCount = gbk(u"百度为您找到相关结果");
    QByteArray yi = gbk(u"亿");
    QByteArray wan = gbk(u"万");
};

const CountMarkers &markers()
{
    static const CountMarkers m;
    return m;
}

// "12,345", "3万", "1亿2345万": the value, or -1 when it does not read or
// does not fit.
std::int32_t readLargeNumber(QByteArrayView text)
{
    const CountMarkers &m = markers();
    const QByteArray t = text::removeAll(text::trim(text), ",");
    if (t.isEmpty())
        return -1;
    std::int64_t total = 0;
    std::int64_t lastUnit = std::numeric_limits<std::int64_t>::max();
    qsizetype at = 0;
    while (at < t.size()) {
        std::int64_t part = 0;
        qsizetype digits = 0;
        while (at < t.size() && t[at] >= '0' && t[at] <= '9' && digits < 12) {
            part = part * 10 + (t[at++] - '0');
            ++digits;
        }
        if (digits == 0)
            return -1;
        std::int64_t unit = 1;
        const QByteArrayView rest = QByteArrayView(t).sliced(at);
        if (rest.startsWith(m.yi)) {
            unit = 100000000;
            at += m.yi.size();
        } else if (rest.startsWith(m.wan)) {
            unit = 10000;
            at += m.wan.size();
        } else if (at < t.size()) {
            return -1;
        }
        if (unit >= lastUnit)
            return -1; // units must go down: 亿 before 万 before ones
        lastUnit = unit;
        // Twelve digits times 亿 leaves 64 bits: check before multiplying.
        if (part > (INT32_MAX - total) / unit)
            return -1;
        total += part * unit;
        if (total > INT32_MAX)
            return -1;
    }
    return std::int32_t(total);
}

// The number text from `from` up to `end` (not found: nothing).
std::optional<QByteArrayView> between(QByteArrayView page, qsizetype from, QByteArrayView end)
{
    const qsizetype stop = text::find(page, end, from);
    if (stop < 0)
        return std::nullopt;
    return page.sliced(from, stop - from);
}

} // namespace

std::optional<std::int32_t> currentCount(QByteArrayView page)
{
    const CountMarkers &m = markers();
    // Site box: 找到相关结果数约N个, usually inside <b>…</b>.
    qsizetype at = text::find(page, m.siteBox);
    if (at >= 0) {
        at += m.siteBox.size();
        if (page.sliced(at).startsWith(m.about))
            at += m.about.size();
        if (const auto n = between(page, at, m.unit))
            return readLargeNumber(text::removeAll(text::removeAll(*n, "<b>"), "</b>"));
        return -1;
    }
    // Site box, second form: 该网站共有 <b style="color:#333">N</b> 个网页被百度收录.
    at = text::find(page, m.siteTotal);
    if (at >= 0) {
        const auto inner = between(page, at + m.siteTotal.size(), m.siteTotalEnd);
        if (!inner)
            return -1;
        const qsizetype open = text::find(*inner, ">");
        const qsizetype close = text::find(*inner, "</b>");
        if (open < 0 || close < open)
            return -1;
        return readLargeNumber(inner->sliced(open + 1, close - open - 1));
    }
    // Result count: 百度为您找到相关结果约N个, or without 约.
    at = text::find(page, m.resultCount);
    if (at >= 0) {
        at += m.resultCount.size();
        if (page.sliced(at).startsWith(m.about))
            at += m.about.size();
        if (const auto n = between(page, at, m.unit))
            return readLargeNumber(*n);
        return -1;
    }
    return std::nullopt;
}

} // namespace pagereader
