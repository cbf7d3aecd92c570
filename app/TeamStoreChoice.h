#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

class QWidget;

// Which team store the window opens when it is not told (--store): the
// address the user chose last with "打开团队数据库…", remembered per user
// without its password; none means the store file in the working folder.
namespace teamstorechoice {

QString remembered();
void remember(const QString &address);

// Asks for a team store's address (empty: back to the store file) and
// starts the window anew on it; true when the new window was started, and
// this one is to close. A password in the address goes to the new window
// alone, through its environment, never to its command line or a file.
bool choose(QWidget *parent, const QString &current);

// Starts `program` on its own, as the next window: it inherits nothing this
// program has open beyond the standard streams. What the banner's browser
// engine keeps open (its helpers' sockets) would otherwise live on in it,
// and the helpers, which end when this program's side closes, with it.
// False when it could not be started.
bool startWindow(const QString &program, const QStringList &arguments,
                 const QProcessEnvironment &environment, qint64 *pid = nullptr);

} // namespace teamstorechoice
