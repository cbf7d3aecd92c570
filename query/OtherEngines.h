#pragma once

#include "AnswerOutcome.h"
#include "Engine.h"
#include "QueryRequest.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

// The counts of pages indexed as 360 (so.com) and Sogou show them: where
// each is asked, and what its answer says. Their pages are read by the
// charset they declare (UTF-8 or GBK), a count only from the element that
// shows it; a refusal comes as an empty page (360), a verification page,
// or a redirect to its /antispider/ pages (Sogou), and is never read as a
// count, of 0 or any other.
namespace otherengines {

struct EngineReading
{
    AnswerOutcome outcome = AnswerOutcome::Failed;
    // The figure, only when obtained (None gives 0).
    std::optional<std::int64_t> count{};
    // Why it was not obtained, in a few words; empty when it was.
    QString detail{};
};

// The search of a site's pages within the window: "site:" and the domain
// as percent-encoded UTF-8, with the engine's window parameter. Baidu's
// windows end now, by query/Clock.
QByteArray searchUrl(Engine engine, const QString &domain, IndexWindow window);
// Where a session starts and gets its cookies.
QByteArray homeUrl(Engine engine);

// Reads one answer to a searchUrl. Baidu's is read as PageReader reads a
// site search. A count above 2147483647 is not obtained, as Baidu's.
EngineReading read(Engine engine, const QueryAnswer &answer) noexcept;

// A count as the engines write it: digits with "," (or "，") between
// thousands, and 亿 and 万, with decimals before them ("1.2万", "3亿",
// "1亿2345万"); nullopt when it is none of these, is not a whole number,
// or does not fit 64 bits.
std::optional<std::int64_t> readCount(QStringView text);

// Whether the address is one of Sogou's refusal pages (its path under
// /antispider/).
bool isAntispider(const QByteArray &url);

} // namespace otherengines
