#pragma once

#include "AnswerOutcome.h"
#include "QueryRequest.h"

#include <QString>
#include <QStringView>

// Reading the engine's answer to a search for a page's own address: is the
// page indexed?
namespace pagecheck {

struct Reading
{
    // Current: a result page was read (indexed says what it showed);
    // None: the engine said it has no such address ("没有找到该URL");
    // Blocked, Failed, Unrecognised as for any answer.
    AnswerOutcome outcome = AnswerOutcome::Unrecognised;
    bool indexed = false;
    bool operator==(const Reading &) const = default;
};

// Whether a result's address is the page asked for: host letter case, a
// trailing dot or slash and a fragment aside. The scheme counts: the
// engine keeps http and https copies of a page apart, and a page is pushed
// under the scheme of its site, so the other copy being indexed does not
// make this one so. A result showing no scheme matches either.
bool sameAddress(const QString &result, const QString &asked);

// A today's result page (UTF-8) for the address: indexed when one of its
// results is the address; "没有找到该URL" is not indexed whatever
// results of other pages follow it.
Reading readPage(const QString &address, QStringView page);

// A whole answer, page or failure.
Reading read(const QString &address, const QueryAnswer &answer) noexcept;

} // namespace pagecheck
