#include "store/PendingJournal.h"
#include "store/RowKeeper.h"
#include "store/team/PgBatch.h"
#include "store/team/PgConnection.h"
#include "store/team/PgLanes.h"
#include "store/team/PgStore.h"
#include "support/PgFixture.h"

#include <QFile>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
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
    void aBatchBelongsToItsDayAndItsList_data();
    void aBatchBelongsToItsDayAndItsList();
    void onlyARowAskedInFullThatObtainedSomethingSettlesItsDomain_data();
    void onlyARowAskedInFullThatObtainedSomethingSettlesItsDomain();
    void aJournalRowWhoseDomainIsDoneIsNotStored();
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

// A batch left open is joined on its day over its list (grown since or
// not); one of an earlier day (in Beijing), or over a list whose names
// are others now, is ended as it stands, told with what it left undone,
// and a batch of its own begins. Its workers find it over.
void TestPgBatch::aBatchBelongsToItsDayAndItsList_data()
{
    QTest::addColumn<QString>("change"); // SQL run on the open batch's store
    QTest::addColumn<int>("daysBack");   // of the closed batch's day; -1: joined
    QTest::addColumn<bool>("listChanged");
    QTest::newRow("today, list grown")
        << "insert into domain(domain) values ('late.example.com')" << -1 << false;
    QTest::newRow("yesterday") << "update batch set began = began - interval '1 day'" << 1 << false;
    QTest::newRow("three days ago")
        << "update batch set began = began - interval '3 days'" << 3 << false;
    QTest::newRow("today, list replaced")
        << "update domain set domain = 'other' || domain" << 0 << true;
    QTest::newRow("today, a domain removed")
        << "delete from domain where domain = 'd1.example.com'" << 0 << true;
}

void TestPgBatch::aBatchBelongsToItsDayAndItsList()
{
    QFETCH(QString, change);
    QFETCH(int, daysBack);
    QFETCH(bool, listChanged);
    TeamStore team(someDomains(3));
    PgConnection a(team.schema.address()), b(team.schema.address());
    PgBatch first(a, "a", 60s), later(b, "b", 60s);
    const std::int64_t id = first.join();
    const auto claim = first.claim();
    QVERIFY(claim);
    QVERIFY(PgBatch::finish(a, claim->batch, claim->position));
    const QDate today = QDate::fromString(
        a.run("select to_char((now() at time zone interval '8 hours')::date, 'YYYY-MM-DD')")
            .text(0, 0),
        Qt::ISODate);
    a.run(change.toStdString());
    const std::int64_t joined = later.join();
    if (daysBack < 0) {
        QCOMPARE(joined, id);
        QVERIFY(later.closed().isEmpty());
        QVERIFY(later.claim());
        return;
    }
    QVERIFY(joined > id);
    QCOMPARE(later.closed().size(), 1);
    const PgBatch::Closed closed = later.closed().first();
    QCOMPARE(closed.day, today.addDays(-daysBack));
    QCOMPARE(closed.today, today);
    QCOMPARE(closed.listChanged, listChanged);
    QCOMPARE(closed.notDone, 2);
    // The new batch is the list's as it is now, every domain to be asked.
    const int listed = int(a.run("select count(*) from domain").integer(0, 0));
    QCOMPARE(later.count().total, listed);
    QCOMPARE(later.count().done, 0);
    // The closed batch's worker gets nothing more from it, and finds it over.
    QVERIFY(!first.claim());
    QVERIFY(first.count().over);
    QVERIFY(!later.count().over);
}

// A shared batch's domain is done when its row asked every question and
// obtained something: one stopped half-way, or that obtained nothing,
// goes back to the batch. Either way its row is stored, once.
void TestPgBatch::onlyARowAskedInFullThatObtainedSomethingSettlesItsDomain_data()
{
    QTest::addColumn<QList<int>>("outcomes"); // AnswerOutcome of each of the seven answers
    QTest::addColumn<bool>("done");
    const int read = int(AnswerOutcome::Read), failed = int(AnswerOutcome::Failed),
              notAsked = int(AnswerOutcome::NotAsked), blocked = int(AnswerOutcome::Blocked);
    QTest::newRow("every answer read") << QList<int>(7, read) << true;
    QTest::newRow("some failed") << QList<int>{read, failed, read, read, blocked, read, read}
                                 << true;
    QTest::newRow("stopped half-way")
        << QList<int>{read, read, read, read, read, read, notAsked} << false;
    QTest::newRow("every answer failed") << QList<int>(7, failed) << false;
    QTest::newRow("nothing obtained")
        << QList<int>{failed, blocked, failed, failed, failed, failed, failed} << false;
}

void TestPgBatch::onlyARowAskedInFullThatObtainedSomethingSettlesItsDomain()
{
    QFETCH(QList<int>, outcomes);
    QFETCH(bool, done);
    TeamStore team(someDomains(1));
    PgConnection db(team.schema.address());
    PgBatch batch(db, "a", 60s);
    batch.join();
    const auto claim = batch.claim();
    QVERIFY(claim);
    PendingRow row{
        claim->domain,  QDateTime(QDate(2026, 12, 14), QTime(9, 0)), {}, {}, claim->batch,
        claim->position};
    for (int kind = 0; kind < int(row.answers.size()); ++kind)
        row.answers[std::size_t(kind)] = AnswerRecord{AnswerOutcome(outcomes[kind]), 200};
    PgStore store(team.schema.address());
    QVERIFY(RowKeeper{}.keep(store, row) != RowKeeper::NotKept);
    QCOMPARE(store.rowsOf(claim->domain).size(), 1);
    QCOMPARE(batch.count().done, done ? 1 : 0);
    batch.release();
    QCOMPARE(bool(batch.claim()), !done);
}

// A row kept in the journal whose domain another worker has done since is
// not stored when the journal is written in, nor counted as stored.
void TestPgBatch::aJournalRowWhoseDomainIsDoneIsNotStored()
{
    TeamStore team(someDomains(2));
    PgConnection a(team.schema.address()), b(team.schema.address());
    PgBatch gone(a, "gone", 0s), other(b, "other", 60s);
    gone.join();
    other.join();
    const auto lost = gone.claim();
    QVERIFY(lost);
    const auto taken = other.claim();
    QVERIFY(taken && taken->position == lost->position);
    QVERIFY(PgBatch::finish(b, taken->batch, taken->position));
    const auto kept = other.claim(); // its row kept in the journal too
    QVERIFY(kept);
    QList<PendingRow> rows;
    for (const auto &claim : {*lost, *kept}) {
        PendingRow row{claim.domain, QDateTime(QDate(2026, 12, 14), QTime(9, 0)),
                       {},           {},
                       claim.batch,  claim.position};
        row.answers.fill(AnswerRecord{AnswerOutcome::Read, 200});
        row.result.snapshotDate = QDateTime(QDate(2026, 12, 1), QTime(0, 0));
        rows << row;
    }
    // The journal of a team store is kept in the user's data folder.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
    const auto restore = qScopeGuard([] { qunsetenv("XDG_DATA_HOME"); });
    const QString address = team.schema.address();
    QCOMPARE(pendingjournal::append(address, rows), QString());
    PgStore store(address);
    const pendingjournal::Replayed replayed = pendingjournal::replay(address, store, RowKeeper{});
    QVERIFY2(replayed.written == 1, qPrintable(replayed.message(address)));
    QVERIFY2(replayed.message(address).contains(QStringLiteral("1 条")),
             qPrintable(replayed.message(address)));
    QVERIFY2(replayed.message(address).contains(QStringLiteral("其他机器完成")),
             qPrintable(replayed.message(address)));
    QVERIFY(store.rowsOf(lost->domain).isEmpty());
    QCOMPARE(store.rowsOf(kept->domain).size(), 1);
    QCOMPARE(other.count().done, 2);
}

QTEST_GUILESS_MAIN(TestPgBatch)
#include "tst_pgbatch.moc"
