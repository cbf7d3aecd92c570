#include "RankPage.h"

#include "PageReader.h"
#include "TodayPage.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace rankpage {
namespace {

// The value of the tag's attribute, in double or single quotes, as
// written (entities not decoded); none when the tag has no such attribute.
std::optional<QString> attribute(QStringView tag, QStringView name)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype at = tag.indexOf(name, from);
        if (at < 0)
            return std::nullopt;
        from = at + name.size();
        // A whole name: after white space, before '=' or the tag's end.
        if (at == 0 || !tag[at - 1].isSpace())
            continue;
        qsizetype i = from;
        while (i < tag.size() && tag[i].isSpace())
            ++i;
        if (i >= tag.size() || tag[i] != u'=') {
            if (i >= tag.size() || tag[i].isSpace() || tag[i] == u'/' || tag[i] == u'>')
                return QString(); // present, with no value
            continue;
        }
        ++i;
        while (i < tag.size() && tag[i].isSpace())
            ++i;
        if (i >= tag.size())
            return QString();
        const QChar quote = tag[i];
        if (quote == u'"' || quote == u'\'') {
            const qsizetype end = tag.indexOf(quote, i + 1);
            return tag.sliced(i + 1, (end < 0 ? tag.size() : end) - i - 1).toString();
        }
        qsizetype end = i;
        while (end < tag.size() && !tag[end].isSpace() && tag[end] != u'>')
            ++end;
        return tag.sliced(i, end - i).toString();
    }
}

QString decodeEntities(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    static const QRegularExpression entity(
        QStringLiteral("&(?:#(\\d{1,7})|#[xX]([0-9a-fA-F]{1,6})|(amp|quot|apos|lt|gt|nbsp));"));
    QString out;
    out.reserve(text.size());
    qsizetype at = 0;
    QRegularExpressionMatchIterator it = entity.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out.append(QStringView(text).sliced(at, m.capturedStart() - at));
        char32_t code = 0;
        if (m.capturedLength(1) > 0)
            code = m.captured(1).toUInt();
        else if (m.capturedLength(2) > 0)
            code = m.captured(2).toUInt(nullptr, 16);
        else {
            const QString name = m.captured(3);
            code = name == u"amp"    ? U'&'
                   : name == u"quot" ? U'"'
                   : name == u"apos" ? U'\''
                   : name == u"lt"   ? U'<'
                   : name == u"gt"   ? U'>'
                                     : U' ';
        }
        if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            out.append(m.captured());
        else
            out.append(QString::fromUcs4(&code, 1));
        at = m.capturedEnd();
    }
    out.append(QStringView(text).sliced(at));
    return out;
}

// Where the element whose start tag begins at `start` ends: after its
// closing tag, the elements of its name inside it counted; the page's end
// when it is cut.
qsizetype elementEnd(QStringView html, qsizetype start, QStringView name)
{
    const QString open = u'<' + name.toString();
    const QString close = QStringLiteral("</") + name.toString();
    qsizetype at = html.indexOf(u'>', start);
    if (at < 0)
        return html.size();
    // Each search goes on from where it stopped: the next opening may lie
    // far beyond many closings.
    qsizetype o = html.indexOf(open, at);
    qsizetype c = html.indexOf(close, at);
    int depth = 1;
    while (depth > 0) {
        if (c < 0)
            return html.size();
        if (o >= 0 && o < c) {
            const qsizetype after = o + open.size();
            if (after < html.size() && (html[after].isSpace() || html[after] == u'>'))
                ++depth;
            o = html.indexOf(open, after);
        } else {
            --depth;
            at = c + close.size();
            c = html.indexOf(close, at);
        }
    }
    const qsizetype end = html.indexOf(u'>', at);
    return end < 0 ? html.size() : end + 1;
}

bool hasClass(const std::optional<QString> &classes, QStringView name)
{
    if (!classes)
        return false;
    const QStringList words = classes->split(u' ', Qt::SkipEmptyParts);
    return words.contains(name.toString());
}

// The `mu` of a data-log value: JSON in single or double quotes, its
// slashes perhaps escaped.
QString muOfLog(const QString &log)
{
    static const QRegularExpression mu(QStringLiteral("[\"']mu[\"']\\s*:\\s*[\"']([^\"']*)[\"']"));
    const QRegularExpressionMatch m = mu.match(decodeEntities(log));
    return m.hasMatch() ? m.captured(1).replace(QStringLiteral("\\/"), QStringLiteral("/"))
                        : QString();
}

bool isWebAddress(const QString &address)
{
    const QUrl url(address);
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == u"http" || url.scheme() == u"https");
}

// An advertisement says so: an attribute of the engine's promotion, or an
// element whose whole text is the marker (a keyword bolded in a title, as
// in "<em>推广</em>公司", is no marker).
bool isAdvertisement(QStringView tag, QStringView block)
{
    if (attribute(tag, u"data-tuiguang") || block.contains(u"data-tuiguang") ||
        block.contains(u"ec-tuiguang") || block.contains(u"ec_tuiguang"))
        return true;
    for (const QStringView word : {QStringView(u"广告"), QStringView(u"推广")}) {
        for (qsizetype at = block.indexOf(word); at >= 0; at = block.indexOf(word, at + 1)) {
            // The whole text of its element: a tag just before and after.
            qsizetype before = at - 1;
            while (before >= 0 && block[before].isSpace())
                --before;
            qsizetype after = at + word.size();
            while (after < block.size() && block[after].isSpace())
                ++after;
            if (before < 0 || block[before] != u'>' || !block.sliced(after).startsWith(u"</"))
                continue;
            const qsizetype open = block.lastIndexOf(u'<', before);
            const QStringView name = block.sliced(open + 1).left(3);
            if (!name.startsWith(u"em") && !name.startsWith(u"b>") && !name.startsWith(u"b ") &&
                !name.startsWith(u"str"))
                return true;
        }
    }
    return false;
}

Entry entryOf(QStringView tag, QStringView block)
{
    Entry e;
    if (const std::optional<QString> mu = attribute(tag, u"mu"))
        e.address = decodeEntities(*mu).trimmed();
    if (e.address.isEmpty()) {
        if (const std::optional<QString> log = attribute(tag, u"data-log"))
            e.address = muOfLog(*log).trimmed();
    }
    if (e.address.isEmpty()) {
        // The nearest element inside it that names one.
        static const QRegularExpression inner(
            QStringLiteral("\\smu\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"));
        const QRegularExpressionMatch m = inner.match(block.sliced(tag.size()));
        if (m.hasMatch())
            e.address = decodeEntities(m.captured(1) + m.captured(2)).trimmed();
    }
    if (!isWebAddress(e.address))
        e.address.clear();
    static const QRegularExpression link(QStringLiteral(
        "href\\s*=\\s*[\"']((?:https?:)?//(?:www|m)\\.baidu\\.com/link\\?url=[^\"']*)[\"']"));
    const QRegularExpressionMatch m = link.match(block);
    if (m.hasMatch()) {
        e.link = decodeEntities(m.captured(1));
        if (e.link.startsWith(QStringLiteral("//")))
            e.link.prepend(QStringLiteral("https:"));
    }
    return e;
}

bool isResult(Device device, const std::optional<QString> &classes)
{
    if (device == Device::Phone)
        return hasClass(classes, u"c-result");
    return hasClass(classes, u"c-container") &&
           (hasClass(classes, u"result") || hasClass(classes, u"result-op") ||
            hasClass(classes, u"new-pmd"));
}

} // namespace

QList<Span> pagesFor(Device device, int depth)
{
    const int perPage = device == Device::Computer ? qBound(10, depth, 50) : 10;
    QList<Span> spans;
    for (int offset = 0; offset < depth; offset += perPage)
        spans.append({offset, perPage});
    return spans;
}

QByteArray searchUrl(Device device, const QString &keyword, const Span &span)
{
    const QByteArray word = QUrl::toPercentEncoding(keyword);
    if (device == Device::Phone) {
        QByteArray url = "https://m.baidu.com/s?word=" + word;
        if (span.offset > 0)
            url += "&pn=" + QByteArray::number(span.offset);
        return url;
    }
    return "https://www.baidu.com/s?wd=" + word + "&rn=" + QByteArray::number(span.results) +
           "&pn=" + QByteArray::number(span.offset);
}

Page readPage(Device device, QStringView html)
{
    Page page;
    if (html.trimmed().isEmpty() || html.contains(u"百度安全验证") ||
        html.contains(u"passMod_dialog")) {
        page.outcome = AnswerOutcome::Blocked;
        return page;
    }
    // The engine's word that it has nothing for the keyword, anywhere but
    // inside a result (whose abstract may quote it). Results that follow
    // it are for another word the engine chose instead.
    const auto saysNothing = [&html](const QList<std::pair<qsizetype, qsizetype>> &inside) {
        for (const QStringView words :
             {QStringView(u"抱歉，没有找到与"), QStringView(u"未找到相关结果")}) {
            for (qsizetype at = html.indexOf(words); at >= 0; at = html.indexOf(words, at + 1)) {
                if (std::none_of(inside.cbegin(), inside.cend(),
                                 [at](const auto &r) { return at >= r.first && at < r.second; }))
                    return true;
            }
        }
        return false;
    };
    // The results' own part of the page: the right column, the engine's
    // suggestions and the foot are no results.
    const QString regionId = device == Device::Phone ? QStringLiteral("id=\"results\"")
                                                     : QStringLiteral("id=\"content_left\"");
    const qsizetype idAt = html.indexOf(regionId);
    if (idAt < 0) {
        if (saysNothing({}))
            page.outcome = AnswerOutcome::None;
        return page; // else Unrecognised
    }
    const qsizetype regionStart = html.lastIndexOf(u'<', idAt);
    const qsizetype regionEnd = elementEnd(html, regionStart, u"div");
    const QStringView region = html.sliced(regionStart, regionEnd - regionStart);

    // The next start tag of a division from `from`: where it begins and
    // ends; none past the region's end.
    const auto nextDiv =
        [&region](qsizetype from) -> std::optional<std::pair<qsizetype, qsizetype>> {
        for (qsizetype at = region.indexOf(u"<div", from); at >= 0;
             at = region.indexOf(u"<div", at + 4)) {
            const qsizetype after = at + 4;
            if (after < region.size() && !region[after].isSpace() && region[after] != u'>')
                continue; // <divider …>
            const qsizetype end = region.indexOf(u'>', after);
            if (end < 0)
                return std::nullopt;
            return std::pair{at, end + 1};
        }
        return std::nullopt;
    };
    QList<std::pair<qsizetype, qsizetype>> inside; // the results' places in the page
    const auto own = nextDiv(0);                   // the region's own tag
    qsizetype at = own ? own->second : region.size();
    while (const auto div = nextDiv(at)) {
        const QStringView tag = region.sliced(div->first, div->second - div->first);
        if (!isResult(device, attribute(tag, u"class"))) {
            at = div->second;
            continue;
        }
        const qsizetype end = elementEnd(region, div->first, u"div");
        const QStringView block = region.sliced(div->first, end - div->first);
        inside.append({regionStart + div->first, regionStart + end});
        if (!isAdvertisement(tag, block)) {
            Entry e = entryOf(tag, block);
            if (!e.address.isEmpty() || !e.link.isEmpty())
                page.entries.append(std::move(e));
        }
        at = end; // what is inside a result is part of it
    }
    if (saysNothing(inside)) {
        page.outcome = AnswerOutcome::None;
        page.entries.clear();
        return page;
    }
    page.outcome = AnswerOutcome::Current;
    page.more = html.contains(u"下一页") || html.contains(u"new-nextpage");
    return page;
}

Page read(Device device, const QueryAnswer &answer) noexcept
{
    try {
        if (pagereader::isVerification(answer))
            return {AnswerOutcome::Blocked, {}, false};
        if (!answer.succeeded || !answer.failure.isEmpty())
            return {AnswerOutcome::Failed, {}, false};
        return readPage(device, QString::fromUtf8(answer.page));
    } catch (...) {
        return {AnswerOutcome::Unrecognised, {}, false};
    }
}

QString linkTarget(int status, const QByteArray &location, QStringView body)
{
    QString target;
    if (status >= 300 && status < 400) {
        target = QString::fromUtf8(location).trimmed();
    } else if (status == 200) {
        static const QRegularExpression replace(
            QStringLiteral("location\\.replace\\(\\s*[\"']([^\"']+)[\"']\\s*\\)|"
                           "http-equiv\\s*=\\s*[\"']?refresh[\"']?[^>]*content\\s*=\\s*[\"'][^\"']*"
                           "?url\\s*=\\s*'?([^\"'>]+)"),
            QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = replace.match(body);
        if (m.hasMatch())
            target = decodeEntities(m.captured(1) + m.captured(2))
                         .replace(QStringLiteral("\\/"), QStringLiteral("/"))
                         .trimmed();
    }
    return isWebAddress(target) ? target : QString();
}

QString comparable(const QString &address)
{
    QUrl url(address.contains(QStringLiteral("://")) ? address
                                                     : QStringLiteral("http://") + address);
    if (!url.isValid())
        return address.trimmed().toLower();
    url.setFragment({});
    QString host = url.host().toLower();
    while (host.endsWith(u'.'))
        host.chop(1);
    url.setHost(host);
    if ((url.port() == 443 && url.scheme() == u"https") ||
        (url.port() == 80 && url.scheme() == u"http"))
        url.setPort(-1);
    QString path = url.path(QUrl::FullyDecoded);
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path, QUrl::DecodedMode);
    return url.toString(QUrl::PrettyDecoded);
}

void Ranking::add(const QStringList &addresses)
{
    for (const QString &a : addresses) {
        if (a.isEmpty())
            continue;
        const QString key = comparable(a);
        if (m_seen.contains(key))
            continue;
        m_seen.insert(key);
        m_addresses.append(a);
    }
}

std::optional<Ranking::Rank> Ranking::of(const QString &site, int depth) const
{
    const int last = qMin(depth, int(m_addresses.size()));
    for (int i = 0; i < last; ++i) {
        if (todaypage::belongsTo(QUrl(m_addresses[i]).host(), site))
            return Rank{i + 1, m_addresses[i]};
    }
    return std::nullopt;
}

} // namespace rankpage
