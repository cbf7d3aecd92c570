#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

// Which team store the window opens when it is not told (--store): the
// address the user chose last with "打开团队数据库…", remembered per user
// without its password; none means the store file in the working folder.
namespace teamstorechoice {

QString remembered();
void remember(const QString &address);

// Asks for a team store's address (empty: back to the store file) and
// starts the window anew on it; true when the new window was started, and
// this one is to close. A password in the address goes to libpq's password
// file (pgpassfile), never to the settings or the new window's command
// line; only when that file cannot be written does it go to the new window
// alone, through its environment.
bool choose(QWidget *parent, const QString &current);

// How the new window is started: the program, its arguments and its
// environment; true when it started. Tests put their own in; the previous
// one is given back (null: start the process).
using Starter =
    std::function<bool(const QString &, const QStringList &, const QProcessEnvironment &)>;
Starter setStarter(Starter start);

// Starts `program` on its own, as the next window: it inherits nothing this
// program has open beyond the standard streams. What the banner's browser
// engine keeps open (its helpers' sockets) would otherwise live on in it,
// and the helpers, which end when this program's side closes, with it.
// False when it could not be started.
bool startWindow(const QString &program, const QStringList &arguments,
                 const QProcessEnvironment &environment, qint64 *pid = nullptr);

} // namespace teamstorechoice
