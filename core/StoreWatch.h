#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class DomainListModel;
class StoreWriter;
class Ticker;

namespace core {

class StoreReader;

// What other programs change in a store while a window has it open: the
// domain list and the settings, written by talvexa-cli, the timer or a
// teammate's window, and the alerts they raise. One watch, every few
// seconds, never on the caller's thread: the list and the settings are read
// on the writer's connection, behind the session's own writes; the alerts
// on the reader's, told by its alertsRead (only the store's newest alert
// is looked at while nothing is new).
//
// A domain list changed elsewhere replaces the session's, keeping the
// domain typed; not while a run reads the list (`busy`), and not when the
// session changed its own list while the read was under way (its own word
// is newer).
class StoreWatch : public QObject
{
    Q_OBJECT
public:
    StoreWatch(StoreWriter &writer, StoreReader &reader, DomainListModel &domains,
               std::function<bool()> busy, QObject *parent = nullptr);

    // Changes are told against `settings`, as the session opened with them.
    void start(int intervalMs, const QHash<QString, QString> &settings);
    // One look now (tests; a window coming back to the front).
    void look();

signals:
    void domainsChanged();
    void settingsChanged(const QHash<QString, QString> &settings);

private:
    // The alerts' look: a store another program holds keeps one look
    // waiting at a time; the next is taken once it is answered.
    void lookForAlerts();
    void seen(const QStringList &domains, const QHash<QString, QString> &settings,
              const QStringList &before, const QString &failure);

    StoreWriter &m_writer;
    StoreReader &m_reader;
    DomainListModel &m_domains;
    std::function<bool()> m_busy;
    Ticker *m_timer; // owned as a child
    bool m_looking = false;
    bool m_lookAgain = false; // the beat came while an alerts' look was out
    QHash<QString, QString> m_settings;
};

} // namespace core
