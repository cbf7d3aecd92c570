#include "store/PgBatch.h"
#include "store/PgConnection.h"
#include "store/PgLanes.h"
#include "store/PgStore.h"
#include "support/PgFixture.h"

#include <QSet>
#include <QTest>

#include <chrono>
#include <thread>

using namespace std::chrono_literals;

namespace {

// A team store with the given list, in a schema of its own.
struct TeamStore
{
    explicit TeamStore(const QStringList &domains)
    {
        PgStore::create(schema.address());
        PgStore store(schema.address());
        store.replaceDomains(domains);
    }
    PgSchema schema;
};

QStringList someDomains(int count)
{
    QStringList domains;
    for (int i = 1; i <= count; ++i)
        domains << QStringLiteral("d%1.example.com").arg(i);
    return domains;
}

} // namespace

class TestPgBatch : public QObject
{
    Q_OBJECT
private slots:
    void init() { TALVEXA_REQUIRE_POSTGRES(); }
    void workersJoinOneBatchAndShareItsDomains();
    void aLapsedLeaseHandsTheDomainOverAndItsRowIsNotStoredTwice();
    void claimsAtOnceNeverMeet();
    void releasedDomainsGoBackAndTheBatchEndsOnce();
    void eachProxyIsDrivenByOneWorkerAndKeepsItsRest();
};

// The first worker begins the batch over the list as it is; the second
// joins it; each domain goes to one of them, in the list's order; a
// domain added to the list meanwhile waits for the next batch.
void TestPgBatch::workersJoinOneBatchAndShareItsDomains()
{
    TeamStore team(someDomains(4));
    PgConnection a(team.schema.address()), b(team.schema.address());
    PgBatch first(a, "a", 60s), second(b, "b", 60s);
    const std::int64_t id = first.join();
    QVERIFY(id > 0);
    PgStore(team.schema.address()).addDomain("late.example.com");
    QCOMPARE(second.join(), id);
    QCOMPARE(first.claim()->domain, QStringLiteral("d1.example.com"));
    QCOMPARE(second.claim()->domain, QStringLiteral("d2.example.com"));
    QCOMPARE(second.claim()->domain, QStringLiteral("d3.example.com"));
    QCOMPARE(first.claim()->domain, QStringLiteral("d4.example.com"));
    QVERIFY(!first.claim());
    QCOMPARE(first.count().total, 4);
    QCOMPARE(first.count().done, 0);
}

// A worker that stops renewing (stopped, killed, cut off) loses its domain
// when the lease runs out; another takes it, and of their two rows only the
// first is kept.
void TestPgBatch::aLapsedLeaseHandsTheDomainOverAndItsRowIsNotStoredTwice()
{
    TeamStore team(someDomains(1));
    PgConnection a(team.schema.address()), b(team.schema.address());
    PgBatch stalled(a, "a", 0s), other(b, "b", 60s);
    stalled.join();
    other.join();
    const auto lost = stalled.claim();
    QVERIFY(lost);
    const auto taken = other.claim();
    QVERIFY(taken);
    QCOMPARE(taken->domain, lost->domain);
    // Both may come with a row: the first is kept, the other is not.
    QVERIFY(PgBatch::finish(b, taken->batch, taken->position));
    QVERIFY(!PgBatch::finish(a, lost->batch, lost->position));
    QCOMPARE(other.count().done, 1);
    // A worker that renews keeps what it holds.
    TeamStore kept(someDomains(1));
    PgConnection c(kept.schema.address()), d(kept.schema.address());
    PgBatch holder(c, "c", 60s), waiting(d, "d", 60s);
    holder.join();
    waiting.join();
    QVERIFY(holder.claim());
    holder.renew();
    QVERIFY(!waiting.claim());
}

// Many workers claiming at the same moment never get the same domain, and
// between them get every one.
void TestPgBatch::claimsAtOnceNeverMeet()
{
    const int domains = 60;
    TeamStore team(someDomains(domains));
    QList<QStringList> got(4);
    std::vector<std::thread> workers;
    workers.reserve(4);
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            PgConnection db(team.schema.address());
            PgBatch batch(db, QStringLiteral("w%1").arg(w), 60s);
            batch.join();
            while (const auto claim = batch.claim())
                got[w] << claim->domain;
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    QSet<QString> all;
    int total = 0;
    for (const QStringList &mine : got) {
        total += int(mine.size());
        for (const QString &domain : mine)
            all.insert(domain);
    }
    QCOMPARE(total, domains);
    QCOMPARE(int(all.size()), domains);
}

// A worker that stops gives back what it holds at once; the batch ends
// when every domain is done, told to the one worker whose call ended it,
// and the next join begins a new batch.
void TestPgBatch::releasedDomainsGoBackAndTheBatchEndsOnce()
{
    TeamStore team(someDomains(2));
    PgConnection a(team.schema.address()), b(team.schema.address());
    PgBatch leaving(a, "a", 60s), staying(b, "b", 60s);
    const std::int64_t id = leaving.join();
    staying.join();
    QVERIFY(leaving.claim());
    QVERIFY(leaving.claim());
    QVERIFY(!staying.claim());
    leaving.release();
    QVERIFY(!staying.end());
    for (int i = 0; i < 2; ++i) {
        const auto claim = staying.claim();
        QVERIFY(claim);
        QVERIFY(PgBatch::finish(b, claim->batch, claim->position));
    }
    QCOMPARE(staying.count().done, 2);
    QVERIFY(staying.end());
    QVERIFY(!leaving.end());
    QVERIFY(leaving.join() > id);
}

void TestPgBatch::eachProxyIsDrivenByOneWorkerAndKeepsItsRest()
{
    TeamStore team(someDomains(1));
    const QStringList proxies{"http://10.0.0.1:8080", "http://10.0.0.2:8080"};
    PgConnection dbA(team.schema.address()), dbB(team.schema.address());
    PgLanes a(dbA, "a:1", 60s), b(dbB, "b:1", 60s);
    const auto names = [](const QList<PgLanes::Held> &held) {
        QStringList out;
        for (const PgLanes::Held &h : held)
            out << h.proxy;
        return out;
    };
    QCOMPARE(names(a.hold({proxies[0]})), QStringList{proxies[0]});
    // The other one is free; the first is a's while its lease lasts.
    QCOMPARE(names(b.hold(proxies)), QStringList{proxies[1]});
    QCOMPARE(names(a.hold(proxies)), QStringList{proxies[0]});
    QCOMPARE(names(b.hold(proxies)), QStringList{proxies[1]});
    // a was refused on it: its rest goes with the proxy when a lets go.
    a.tell(proxies[0], 30'000, 2);
    b.tell(proxies[0], 0, 0); // not b's to tell
    a.release();
    const QList<PgLanes::Held> taken = b.hold(proxies);
    QCOMPARE(names(taken), proxies);
    QCOMPARE(taken[0].refusals, 2);
    QVERIFY2(taken[0].restLeft > 25'000 && taken[0].restLeft <= 30'000,
             qPrintable(QString::number(taken[0].restLeft)));
    QCOMPARE(taken[1].restLeft, 0);

    // A worker that died: its proxies go to the others once its lease is over.
    PgConnection dbC(team.schema.address());
    PgLanes dead(dbC, "dead:1", 0s);
    b.release();
    QCOMPARE(names(dead.hold(proxies)), proxies);
    std::this_thread::sleep_for(10ms);
    QCOMPARE(names(a.hold(proxies)), proxies);
}

QTEST_GUILESS_MAIN(TestPgBatch)
#include "tst_pgbatch.moc"
