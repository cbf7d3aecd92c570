// The session's part in a batch shared by every worker on a team store:
// joining it, claiming its domains, keeping their leases and the store's
// proxies, counting it; all of it through the kind's SharedBatch, off
// this thread.
#include "Session.h"

#include "query/ClientSettings.h"
#include "query/DomainName.h"
#include "query/RunReport.h"
#include "store/Store.h"
#include "store/StoreError.h"

#include <QCoreApplication>
#include <QSet>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>

namespace core {

bool Session::startSharedBatch()
{
    if (!sharesBatches() || runner().run().busy)
        return false;
    // Each worker by its machine and process; a lease its run renews.
    const QString worker =
        QSysInfo::machineHostName() + u':' + QString::number(QCoreApplication::applicationPid());
    QHash<QString, QString> stored;
    try {
        stored = store().settings();
    } catch (const StoreError &e) {
        emit failed(QString::fromUtf8(e.what()));
        return false;
    }
    const int lease = std::clamp(stored.value(QStringLiteral("batch_lease")).toInt(), 0, 3600);
    const std::chrono::seconds held(lease > 0 ? lease : 60);
    // Today's client shares the store's proxies with the other workers;
    // this machine's own connection stays its own.
    const ClientSettings client = settings::fromValues(stored);
    const bool shareProxies = client.client == Client::Today && !client.proxies.isEmpty();
    dropTeam();
    m_team = m_kind->shareBatch(worker, held, shareProxies);
    m_claims.clear();
    m_claiming = false;
    m_beating = false;
    m_teamOver = false;
    m_teamAway = false;
    m_askedEmpty.invalidate();
    m_sharedCount = {};
    *m_storedHere = 0;
    // Joined first, off this thread; the claims asked meanwhile wait
    // behind it.
    auto closed = std::make_shared<QList<SharedBatch::Closed>>();
    auto proxiesHeld = std::make_shared<QList<SharedBatch::LaneHeld>>();
    m_team->post(
        [closed, proxiesHeld, proxies = client.proxies](SharedBatch::Work &team) {
            *closed = team.join();
            *proxiesHeld = team.holdLanes(proxies);
        },
        [this, closed, proxiesHeld](const QString &failure) {
            if (!failure.isEmpty()) {
                // Nothing was claimed: the run ends without a domain.
                emit failed(failure);
                m_teamOver = true;
                m_runner->stopBatch();
                return;
            }
            m_sharedCount.joined = true;
            for (const SharedBatch::Closed &c : std::as_const(*closed))
                emit failed(runreport::batchClosed(c.day, c.today, c.listChanged, c.notDone));
            for (const SharedBatch::LaneHeld &lane : std::as_const(*proxiesHeld))
                m_runner->setLaneHeld(lane.proxy, true, {lane.restLeft, lane.refusals});
            m_runner->sharedDomainsCame();
        });
    if (!m_renewing) {
        m_renewing = new QTimer(this);
        connect(m_renewing, &QTimer::timeout, this, [this] { sharedBeat(); });
        // A refused proxy's rest is told at once: another worker may take
        // the proxy over should this one die.
        connect(m_runner.get(), &QueryRunner::laneRefused, this, [this] {
            if (m_team)
                m_team->post(
                    [tells = lanesToTell()](SharedBatch::Work &team) { tellLanes(team, tells); });
        });
    }
    // Well within the lease, and often enough for the whole batch's count.
    m_renewing->start(int(std::clamp<std::int64_t>(held.count() * 1000 / 3, 250, 2000)));
    runner().startSharedBatch(
        [this]() {
            using Next = QueryRunner::SharedNext;
            if (!m_claims.empty()) {
                const SharedBatch::Claim claim = m_claims.front();
                m_claims.pop_front();
                return Next{Next::Kind::Domain, claim.domain, claim.batch, claim.position};
            }
            if (m_teamOver)
                return Next{Next::Kind::Done};
            // Asked again at most every two seconds while the others hold
            // the rest (they may give some back) or the server is away.
            if (!m_claiming && !(m_askedEmpty.isValid() && m_askedEmpty.elapsed() < 2000))
                askForClaim();
            return Next{Next::Kind::Wait};
        },
        shareProxies ? std::optional(QHash<QString, QueryRunner::LaneHold>{}) : std::nullopt);
    sharedBeat(); // counted from the start
    return true;
}

void Session::askForClaim()
{
    m_claiming = true;
    struct Claimed
    {
        std::optional<SharedBatch::Claim> claim;
        QStringList refused;
        bool over = false;
    };
    auto claimed = std::make_shared<Claimed>();
    m_team->post(
        [claimed](SharedBatch::Work &team) {
            while (const auto claim = team.claim()) {
                if (domainname::isListName(claim->domain)) {
                    claimed->claim = claim;
                    return;
                }
                // Written into the list by others: never asked, and done
                // with for the batch.
                team.passOver(*claim);
                claimed->refused << claim->domain;
            }
            // What is left, if anything, is this worker's own: rows that
            // did not settle their domains go back when it ends.
            const SharedBatch::Count count = team.count();
            claimed->over = count.over || count.done + count.heldHere >= count.total;
        },
        [this, claimed](const QString &failure) {
            m_claiming = false;
            for (const QString &name : std::as_const(claimed->refused))
                emit failed(runreport::namesSkipped(domainname::refusedNames({name})));
            if (!teamAnswered(failure)) {
                m_askedEmpty.start();
                return;
            }
            if (claimed->claim) {
                m_askedEmpty.invalidate();
                m_claims.push_back(*claimed->claim);
            } else if (claimed->over) {
                m_teamOver = true;
            } else {
                m_askedEmpty.start();
            }
            m_runner->sharedDomainsCame();
        });
}

QList<Session::LaneTell> Session::lanesToTell() const
{
    QList<LaneTell> tells;
    for (const LaneScheduler::Status &lane : m_runner->progress().laneStatus) {
        // The rests other workers take up are Baidu's; the other engines'
        // lanes start afresh with each worker.
        if (lane.proxy.isEmpty() || lane.elsewhere || lane.engine != Engine::Baidu)
            continue;
        const bool cooling = lane.state == LaneScheduler::State::Cooling;
        tells.append({lane.proxy, cooling ? lane.restLeft : 0, lane.refusals});
    }
    return tells;
}

void Session::tellLanes(SharedBatch::Work &team, const QList<LaneTell> &tells)
{
    if (!team.sharesLanes())
        return;
    for (const LaneTell &tell : tells)
        team.tellLane(tell.proxy, tell.restLeft, tell.refusals);
}

void Session::sharedBeat()
{
    // One beat at a time: a server that does not answer piles none up.
    if (!m_team || m_beating)
        return;
    m_beating = true;
    QStringList proxies;
    if (const LaneScheduler *lanes = m_runner->lanes()) {
        for (const LaneScheduler::Lane &lane : lanes->lanes()) {
            if (!lane.proxy.isEmpty())
                proxies << lane.proxy;
        }
    }
    struct Beat
    {
        std::optional<QList<SharedBatch::LaneHeld>> held;
        SharedBatch::Count count;
    };
    auto beat = std::make_shared<Beat>();
    m_team->post(
        [beat, proxies, tells = lanesToTell()](SharedBatch::Work &team) {
            team.renew();
            if (team.sharesLanes()) {
                tellLanes(team, tells);
                beat->held = team.holdLanes(proxies);
            }
            beat->count = team.count();
        },
        [this, beat, proxies](const QString &failure) {
            m_beating = false;
            // Renewed at the next beat; past the lease, others take over.
            if (!teamAnswered(failure) || !m_runner->run().busy)
                return;
            if (beat->held) {
                QSet<QString> taken;
                for (const SharedBatch::LaneHeld &lane : std::as_const(*beat->held)) {
                    taken.insert(lane.proxy);
                    m_runner->setLaneHeld(lane.proxy, true, {lane.restLeft, lane.refusals});
                }
                // One whose lease ran out here is another worker's now.
                for (const QString &proxy : proxies) {
                    if (!taken.contains(proxy))
                        m_runner->setLaneHeld(proxy, false, {});
                }
            }
            m_runner->setSharedCount(beat->count.done, beat->count.total);
            // Done by the others while this worker had no lane to take one,
            // or closed by a later day's run.
            if (beat->count.over ||
                (beat->count.total > 0 && beat->count.done >= beat->count.total))
                m_runner->sharedBatchOver();
        });
}

bool Session::teamAnswered(const QString &failure)
{
    if (failure.isEmpty()) {
        m_teamAway = false;
        return true;
    }
    // The server is away: no domain is taken meanwhile, and the run waits
    // for it, told once until it answers again.
    if (!std::exchange(m_teamAway, true)) {
        emit failed(failure);
        emit teamStoreAway();
    }
    return false;
}

void Session::dropTeam()
{
    // Its thread ends once the work asked of it is done; what it tells
    // back meanwhile goes nowhere.
    if (QObject *team = m_team.release()) {
        team->setParent(this);
        team->deleteLater();
    }
}

Session::SharedCount Session::sharedCount() const
{
    SharedCount count = m_sharedCount;
    count.mine = *m_storedHere;
    return count;
}

void Session::stopWaitingWithin(std::chrono::milliseconds within) noexcept
{
    StoreKind::stopWaitingWithin(within);
}

} // namespace core
