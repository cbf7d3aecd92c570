/*
 * Shows desktop notifications over the session bus's freedesktop notification service, or through
 * a sink function while one is set. Each notification's server id is remembered with its domain.
 * When the service later reports an action on that id, activated is emitted with the domain. The
 * sink is a single static shared by every instance.
 */
#include "DesktopNotifier.h"

#include "query/SafeText.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QVariantMap>

#include <utility>

namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");

DesktopNotifier::Sink &sink()
{
    // One sink for the whole process; an empty function means the bus is used.
    static DesktopNotifier::Sink current;
    return current;
}

} // namespace

DesktopNotifier::Sink DesktopNotifier::setSink(Sink replacement)
{
    // The old sink is returned so a caller can put it back.
    return std::exchange(sink(), std::move(replacement));
}

DesktopNotifier::DesktopNotifier(QObject *parent) : QObject(parent) {}

bool DesktopNotifier::available() const
{
    // A sink that is set counts as available even with no bus.
    return sink() || QDBusConnection::sessionBus().isConnected();
}

bool DesktopNotifier::notify(const QString &titleGiven, const QString &bodyGiven,
                             const QString &domain)
{
    // Names come from the store, which another program may have written;
    // the body is markup to servers that take it (links, images).
    const QString title = safetext::printable(titleGiven);
    QString body;
    // Each line is cleaned and escaped on its own, then rejoined with newlines; "a<b\nc" becomes
    // "a&lt;b\nc". A sink receives this already escaped body.
    for (const QString &line : bodyGiven.split(u'\n'))
        body += (body.isEmpty() ? QString() : QStringLiteral("\n")) +
                safetext::printable(line).toHtmlEscaped();
    if (sink())
        return sink()(title, body);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    // The connection is made once per instance; if it fails, the next notify tries again.
    if (!m_listening) {
        m_listening = bus.connect(Service, Path, Service, QStringLiteral("ActionInvoked"), this,
                                  SLOT(actionInvoked(uint, QString)));
    }
    QDBusInterface notifications(Service, Path, Service, bus);
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), QStringLiteral("example.orvane.talvexa")}};
    // Replaces id 0 asks for a new notification. The "default" action is the click, and a timeout
    // of -1 leaves the duration to the server.
    const QDBusReply<uint> reply = notifications.call(
        QStringLiteral("Notify"), QStringLiteral("Talvexa"), 0u,
        QStringLiteral("example.orvane.talvexa"), title, body,
        QStringList{QStringLiteral("default"), QStringLiteral("查看")}, hints, -1);
    if (!reply.isValid())
        return false;
    m_domains.insert(reply.value(), domain);
    return true;
}

void DesktopNotifier::actionInvoked(uint id, const QString &action)
{
    // Only the id matters; ids not in the map, such as other programs' notifications, are ignored.
    Q_UNUSED(action)
    if (const auto it = m_domains.constFind(id); it != m_domains.constEnd())
        emit activated(*it);
}
