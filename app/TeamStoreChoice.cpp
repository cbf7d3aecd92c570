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
    QProcess next;
    next.setProgram(QCoreApplication::applicationFilePath());
    QStringList arguments;
    if (!address.isEmpty())
        arguments << QStringLiteral("--store") << PgConnection::withoutPassword(address);
    next.setArguments(arguments);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (const QString password = passwordIn(address); !password.isEmpty())
        environment.insert(QStringLiteral("PGPASSWORD"), password);
    next.setProcessEnvironment(environment);
    if (!next.startDetached()) {
        toolkit::showMessage(QStringLiteral("无法启动新窗口。"));
        return false;
    }
    return true;
}

} // namespace teamstorechoice
