#include "StoreWatch.h"

#include "StoreReader.h"
#include "query/Clock.h"
#include "query/DateTime.h"
#include "query/DomainListModel.h"
#include "query/Ticker.h"
#include "store/Store.h"
#include "store/StoreWriter.h"

#include <QPointer>

#include <memory>
#include <utility>

namespace core {

StoreWatch::StoreWatch(StoreWriter &writer, StoreReader &reader, DomainListModel &domains,
                       std::function<bool()> busy, QObject *parent)
    : QObject(parent), m_writer(writer), m_reader(reader), m_domains(domains),
      m_busy(std::move(busy)), m_timer(Clock::makeTicker(this))
{
    m_timer->setObjectName(QStringLiteral("storeWatch"));
    connect(m_timer, &Ticker::timeout, this, [this] {
        look();
        lookForAlerts();
    });
    connect(&m_reader, &StoreReader::alertsAnswered, this, [this] {
        if (std::exchange(m_lookAgain, false))
            lookForAlerts();
    });
}

void StoreWatch::lookForAlerts()
{
    if (m_reader.alertsPending()) {
        m_lookAgain = true;
        return;
    }
    const QDate today = datetime::now().date();
    m_reader.requestAlerts(today, m_reader.newestAlert(today));
}

void StoreWatch::start(int intervalMs, const QHash<QString, QString> &settings)
{
    m_settings = settings;
    m_timer->setInterval(intervalMs);
    m_timer->start();
}

void StoreWatch::look()
{
    // One look at a time: a slow server does not pile them up. Rows come
    // first: while the writer is at them, or they wait on a store another
    // program holds, the look waits for a later beat.
    if (m_looking || !m_writer.idle() || m_writer.waiting() > 0)
        return;
    m_looking = true;
    struct Seen
    {
        QStringList domains;
        QHash<QString, QString> settings;
    };
    auto found = std::make_shared<Seen>();
    const QStringList before = m_domains.items();
    m_writer.submit(
        [found](Store &store) {
            found->domains = store.domains();
            found->settings = store.settings();
        },
        // The writer may tell after the watch is gone.
        [self = QPointer<StoreWatch>(this), found, before](const QString &failure) {
            if (self)
                self->seen(found->domains, found->settings, before, failure);
        });
}

void StoreWatch::seen(const QStringList &domains, const QHash<QString, QString> &settings,
                      const QStringList &before, const QString &failure)
{
    m_looking = false;
    if (!failure.isEmpty())
        return; // looked at again on the next beat
    if (domains != before && m_domains.items() == before && !m_busy()) {
        m_domains.setItems(domains);
        emit domainsChanged();
    }
    if (settings != m_settings) {
        m_settings = settings;
        emit settingsChanged(m_settings);
    }
}

} // namespace core
