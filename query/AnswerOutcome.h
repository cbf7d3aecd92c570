#pragma once

#include <QAnyStringView>
#include <QByteArray>
#include <QString>

#include <array>
#include <optional>

// What one answer of a stored row really was.
enum class AnswerOutcome : int
{
    Read,         // the page held the figure where the classic layout puts it
    Current,      // read from today's layout
    None,         // the page says there is no result
    Blocked,      // the engine asked for verification or refused (403, 429)
    Failed,       // the fetch failed: nothing arrived
    Unrecognised, // a page came, but none of the known texts
    NotAsked      // never sent: the run was stopped or ended first
};

namespace outcome {

// The stored names: "read", "current", "none", "blocked", "failed",
// "unrecognised", "not asked".
QString name(AnswerOutcome outcome);
std::optional<AnswerOutcome> fromName(QAnyStringView name);
// What the outcome was, in the user's words: "被要求验证", "查询失败",
// "无法识别", "未查询" ..., or in English.
QString words(AnswerOutcome outcome, bool english = false);

// Whether the figure is real (read, current or none); the others are
// answers not obtained.
inline bool obtained(AnswerOutcome outcome)
{
    return outcome == AnswerOutcome::Read || outcome == AnswerOutcome::Current ||
           outcome == AnswerOutcome::None;
}

// An address of the engine's verification pages: its host, or a captcha
// path (Sogou's: /antispider/). A redirect there is not followed; it is
// the answer.
bool isVerificationAddress(const QByteArray &url);

// Whether a redirect from `from` to `location` (absolute or relative) leaves
// the engine: anything but http(s) to the hosts of the engine it came from
// (www.baidu.com, m.baidu.com, baidu.com; www.so.com, so.com;
// www.sogou.com, sogou.com). Such a redirect is not followed.
bool leavesEngine(const QByteArray &from, const QByteArray &location);
// The failure of an answer whose redirect left the engine.
QString offEngineRedirect();

} // namespace outcome

// The outcome of one answer with the HTTP status it came with (0 when
// none came), and why a transfer failed (libcurl's words), when it did.
struct AnswerRecord
{
    AnswerOutcome outcome = AnswerOutcome::Failed;
    int status = 0;
    QString detail{};
    bool operator==(const AnswerRecord &) const = default;
};

// The seven answers of a row, by query kind.
using AnswerRecords = std::array<AnswerRecord, 7>;
