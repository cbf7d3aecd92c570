#include "TeamStoreChoice.h"

#include "store/team/TeamAddress.h"
#include "ui/Toolkit.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QProcess>
#include <QSettings>

#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace teamstorechoice {
namespace {

QSettings choiceSettings()
{
    return QSettings(QStringLiteral("Talvexa"), QStringLiteral("window"));
}

const QString Key = QStringLiteral("teamStore");

bool startDetached(const QString &program, const QStringList &arguments,
                   const QProcessEnvironment &environment)
{
    return startWindow(program, arguments, environment);
}

Starter &starter()
{
    static Starter start = startDetached;
    return start;
}

// Everything open here beyond the standard streams is closed in whatever
// this program starts from now on. Harmless to this program, which starts
// nothing of its own after the next window; the browser engine hands its
// helpers what they need itself.
void closedInWhatIsStarted()
{
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0)
        return;
    // A kernel without it: one at a time.
    const long last = qMin(::sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = 3; fd < last; ++fd) {
        const int flags = ::fcntl(fd, F_GETFD);
        if (flags >= 0 && !(flags & FD_CLOEXEC))
            ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
    }
}

} // namespace

QString remembered()
{
    const QString address = choiceSettings().value(Key).toString();
    if (!teamaddress::isTeam(address))
        return {};
    // One an earlier version kept with its password: the password goes
    // where libpq finds it (or, where it cannot, is asked for again), the
    // settings keep the address alone.
    if (!teamaddress::passwordOf(address).isEmpty()) {
        teamaddress::keepPassword(address);
        remember(address);
    }
    return choiceSettings().value(Key).toString();
}

void remember(const QString &address)
{
    QSettings settings = choiceSettings();
    if (address.isEmpty() || !teamaddress::reads(address))
        settings.remove(Key);
    else
        settings.setValue(Key, teamaddress::withoutPassword(address));
}

Starter setStarter(Starter start)
{
    return std::exchange(starter(), start ? std::move(start) : Starter(startDetached));
}

bool choose(QWidget *parent, const QString &current)
{
    bool ok = false;
    const QString shown = teamaddress::isTeam(current) ? teamaddress::shown(current) : remembered();
    const QString address =
        QInputDialog::getText(parent, QStringLiteral("打开团队数据库"),
                              QStringLiteral("PostgreSQL 地址，例如 postgresql://用户@服务器/数据库"
                                             "\n（地址中的密码会存入 ~/.pgpass，不随地址保存；"
                                             "留空则改回本机的数据库文件）："),
                              QLineEdit::Normal, shown, &ok)
            .trimmed();
    if (!ok)
        return false;
    if (!address.isEmpty() && !teamaddress::isTeam(address)) {
        toolkit::showMessage(QStringLiteral("不是团队数据库的地址：它应以 postgresql:// 开头。"));
        return false;
    }
    if (!address.isEmpty() && !teamaddress::reads(address)) {
        toolkit::showMessage(QStringLiteral("无法读懂这个地址：密码等部分中的 @、/、:、?、& "
                                            "请写成 %40、%2F、%3A、%3F、%26，或把密码放在 "
                                            "~/.pgpass 中。"));
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!teamaddress::passwordOf(address).isEmpty()) {
        // The password is libpq's to find in its password file, for this
        // window and every later start; the address goes on without it.
        if (const QString problem = teamaddress::keepPassword(address); problem.isEmpty()) {
            // Else an older PGPASSWORD would win over the file.
            environment.remove(QStringLiteral("PGPASSWORD"));
        } else {
            toolkit::showMessage(
                QStringLiteral("无法把密码存入 %1：%2。这次由新窗口的环境变量带去，"
                               "下次启动时需重新输入。")
                    .arg(teamaddress::passwordFile(address), problem));
            environment.insert(QStringLiteral("PGPASSWORD"), teamaddress::passwordOf(address));
        }
    }
    remember(address);
    QStringList arguments;
    if (!address.isEmpty())
        arguments << QStringLiteral("--store") << teamaddress::withoutPassword(address);
    if (!starter()(QCoreApplication::applicationFilePath(), arguments, environment)) {
        toolkit::showMessage(QStringLiteral("无法启动新窗口。"));
        return false;
    }
    return true;
}

bool startWindow(const QString &program, const QStringList &arguments,
                 const QProcessEnvironment &environment, qint64 *pid)
{
    // QProcess leaves a detached program everything not marked so.
    closedInWhatIsStarted();
    QProcess next;
    next.setProgram(program);
    next.setArguments(arguments);
    next.setProcessEnvironment(environment);
    return next.startDetached(pid);
}

} // namespace teamstorechoice
