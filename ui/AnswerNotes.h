#pragma once

#include "query/AnswerOutcome.h"
#include "query/Engine.h"

#include <QString>

// What the window says of an answer that was not read the classic way.
namespace answernotes {

// The note for a cell or a chart point: why the figure is not real
// ("被百度安全验证拦截", "查询失败：…", "页面格式无法识别", with the HTTP
// status where one came, "未查询：…"), or that it was read from today's layout; empty
// for an answer read the classic way or a page with no result. The engine
// asked is named where the note names one ("被360安全验证拦截").
QString note(const AnswerRecord &answer, Engine engine = Engine::Baidu);

} // namespace answernotes
