#include "AnswerNotes.h"

namespace answernotes {

QString note(const AnswerRecord &answer, Engine engine)
{
    const QString by = engine::caption(engine);
    const QString status =
        answer.status > 0 ? QStringLiteral("（HTTP %1）").arg(answer.status) : QString();
    switch (answer.outcome) {
    case AnswerOutcome::Blocked:
        return QStringLiteral("被%1安全验证拦截").arg(by) + status;
    case AnswerOutcome::Failed:
        return QStringLiteral("查询失败：") + (answer.status > 0
                                                   ? QStringLiteral("没有收到页面") + status
                                                   : QStringLiteral("没有连上%1或超时").arg(by));
    case AnswerOutcome::Unrecognised:
        return QStringLiteral("页面格式无法识别") + status;
    case AnswerOutcome::NotAsked:
        return QStringLiteral("未查询：查询在问到这一项之前停止");
    case AnswerOutcome::Current:
        return QStringLiteral("按%1当前的页面格式读取").arg(by);
    case AnswerOutcome::Read:
    case AnswerOutcome::None:
        break;
    }
    return {};
}

} // namespace answernotes
