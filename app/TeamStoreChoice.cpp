#include "TeamStoreChoice.h"

#include "store/PgConnection.h"
#include "store/StorePlace.h"
#include "ui/Toolkit.h"

#include <QCoreApplication>
#include <QInputDialog>
#include <QProcess>
#include <QSettings>
#include <QUrl>
#include <QUrlQuery>

#include <fcntl.h>
#include <unistd.h>

namespace teamstorechoice {
namespace {

QSettings choiceSettings()
{
    return QSettings(QStringLiteral("Talvexa"), QStringLiteral("window"));
}

const QString Key = QStringLiteral("teamStore");

// The password an address carries, if any: in its user part or as a
// password= parameter.
QString passwordIn(const QString &address)
{
    const QUrl url(address);
    if (!url.password().isEmpty())
        return url.password();
    return QUrlQuery(url).queryItemValue(QStringLiteral("password"), QUrl::FullyDecoded);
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
    return storeplace::isTeam(address) ? address : QString();
}

void remember(const QString &address)
{
    QSettings settings = choiceSettings();
    if (address.isEmpty())
        settings.remove(Key);
    else
        settings.setValue(Key, PgConnection::withoutPassword(address));
}

bool choose(QWidget *parent, const QString &current)
{
    bool ok = false;
    const QString shown = storeplace::isTeam(current) ? storeplace::shown(current) : remembered();
    const QString address =
        QInputDialog::getText(parent, QStringLiteral("打开团队数据库"),
                              QStringLiteral("PostgreSQL 地址，例如 postgresql://用户@服务器/数据库"
                                             "\n（密码请放在 ~/.pgpass 或 PGPASSWORD 中；"
                                             "留空则改回本机的数据库文件）："),
                              QLineEdit::Normal, shown, &ok)
            .trimmed();
    if (!ok)
        return false;
    if (!address.isEmpty() && !storeplace::isTeam(address)) {
        toolkit::showMessage(QStringLiteral("不是团队数据库的地址：它应以 postgresql:// 开头。"));
        return false;
    }
    remember(address);
    QStringList arguments;
    if (!address.isEmpty())
        arguments << QStringLiteral("--store") << PgConnection::withoutPassword(address);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (const QString password = passwordIn(address); !password.isEmpty())
        environment.insert(QStringLiteral("PGPASSWORD"), password);
    if (!startWindow(QCoreApplication::applicationFilePath(), arguments, environment)) {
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
