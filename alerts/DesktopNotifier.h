#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

// Desktop notifications through the session bus (the freedesktop
// notification service). A notification about alerts can be clicked:
// `activated` then names the first alerted domain.
class DesktopNotifier : public QObject
{
    Q_OBJECT
public:
    explicit DesktopNotifier(QObject *parent = nullptr);

    // Whether a session bus is there to show notifications on.
    bool available() const;
    // Shows `title` and `body`; a click on it tells `domain`. False when
    // the service did not take it.
    bool notify(const QString &title, const QString &body, const QString &domain);

    // Tests see the notifications instead of the bus (an empty sink
    // restores it); returns the old one.
    using Sink = std::function<bool(const QString &title, const QString &body)>;
    static Sink setSink(Sink sink);

signals:
    void activated(const QString &domain);

private slots:
    void actionInvoked(uint id, const QString &action);

private:
    QHash<uint, QString> m_domains; // notification id → domain
    bool m_listening = false;
};
