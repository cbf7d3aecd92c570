#include "CloseGuard.h"

#include "Program.h"
#include "store/PendingJournal.h"
#include "ui/Toolkit.h"

namespace closeguard {

bool mayClose(Program &program)
{
    // Rows on their way in get their chance before anyone is asked.
    program.retryWaiting();
    while (program.rowsWaiting() > 0) {
        const int choice = toolkit::ask(
            QStringLiteral("有 %1 条查询结果尚未存入数据库。现在重试存入，还是放弃这些结果？")
                .arg(program.rowsWaiting()),
            {QStringLiteral("重试"), QStringLiteral("放弃"), QStringLiteral("取消")});
        if (choice == 0) {
            program.retryWaiting();
        } else if (choice == 1) {
            // Not lost: kept beside the store until it is next opened.
            const QString journal = pendingjournal::pathFor(program.options().storePath);
            int kept = 0;
            if (const QString problem = program.putWaitingAside(kept); !problem.isEmpty()) {
                toolkit::showMessage(
                    QStringLiteral("无法把这些查询结果保存到 %1：%2").arg(journal, problem));
                continue;
            }
            toolkit::showMessage(QStringLiteral("%1 条查询结果已保存到 %2，下次打开数据库时写入。")
                                     .arg(kept)
                                     .arg(journal));
        } else {
            return false;
        }
    }
    return true;
}

} // namespace closeguard
