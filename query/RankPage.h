#pragma once

#include "AnswerOutcome.h"
#include "QueryRequest.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

// Reading the engine's result pages for a keyword, on the computer
// (www.baidu.com/s?wd=…) and on the phone (m.baidu.com/s?word=…), to
// find where a site ranks among the results.
namespace rankpage {

enum class Device
{
    Computer,
    Phone
};

// The pages of results to ask to see `depth` results: each page's first
// result (counted from 0) and how many it holds. The computer shows up to
// 50 a page when asked; the phone shows 10.
struct Span
{
    int offset = 0;
    int results = 10;
    bool operator==(const Span &) const = default;
};
QList<Span> pagesFor(Device device, int depth);

// The search for the keyword's page (UTF-8, percent-encoded):
// https://www.baidu.com/s?wd=…&rn=…&pn=… on the computer,
// https://m.baidu.com/s?word=…&pn=… on the phone.
QByteArray searchUrl(Device device, const QString &keyword, const Span &span);

// One result the engine ranks, as the page gives it.
struct Entry
{
    // Its own address: the `mu` of the result (the attribute, or the `mu`
    // of its `data-log`), else that of the nearest element inside it that
    // has one; entities decoded. Empty when the result names none.
    QString address;
    // The engine's own link to it (www.baidu.com/link?url=…), followed
    // when the result names no address of its own.
    QString link;
    bool operator==(const Entry &) const = default;
};

struct Page
{
    // Current: the page was read (its entries may be none beyond the
    // last page); None: the engine says it has no result for the keyword;
    // Blocked: a verification answer, a page that is no page (an empty
    // body) or a way to the captcha; Failed: nothing, or part of a page,
    // arrived; Unrecognised: a page, but no layout the reader knows.
    AnswerOutcome outcome = AnswerOutcome::Unrecognised;
    // The ranked results in the order shown: advertisements and the
    // engine's own cards that lead nowhere are left out.
    QList<Entry> entries;
    bool more = false; // the page offers a next one
};

// A page of results (UTF-8).
Page readPage(Device device, QStringView html);

// A whole answer, page or failure.
Page read(Device device, const QueryAnswer &answer) noexcept;

// Where an answer to the engine's link points: a redirect's Location, or
// a page that sends the browser on with window.location.replace("…").
// Empty when it names no address on the web.
QString linkTarget(int status, const QByteArray &location, QStringView body);

// The place of each result across a keyword's pages, counted from 1: a
// result with no address is not counted, nor one whose address was
// counted above it.
class Ranking
{
public:
    struct Rank
    {
        int position = 0;
        QString address;
        bool operator==(const Rank &) const = default;
    };

    // The next results, in the order shown, their addresses known (an
    // empty one for a result whose link led nowhere).
    void add(const QStringList &addresses);
    // Results counted so far.
    int counted() const { return int(m_addresses.size()); }
    // The best place of a result on the site or one of its subdomains,
    // within the first `depth`; none when it has none there.
    std::optional<Rank> of(const QString &site, int depth) const;

private:
    QStringList m_addresses; // by place, from 1
    QSet<QString> m_seen;    // as compared
};

// An address as two results of one page compare: host in small letters,
// without the scheme's own port, a trailing slash, or a fragment.
QString comparable(const QString &address);

} // namespace rankpage
