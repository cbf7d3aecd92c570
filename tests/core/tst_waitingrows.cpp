// Rows the store will not take wait in the session's writer, in the order
// their domains completed, and go in once it takes them again; each
// refusal is told with how many rows wait.
#include "core/Session.h"
#include "fetch/HttpTransfer.h"
#include "store/file/FileStore.h"
#include "store/file/SqlDatabase.h"
#include "support/FakeEnginePages.h"
#include "support/LoopbackServer.h"
#include "support/StoreFixture.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The classic engine's stand-in as the machine's way out, and a store of
// its own, its list saved, that refuses rows (as a full disk would) until
// told to take them.
struct RefusingStore
{
    LoopbackServer server{classicEngine};
    StoreFixture files;

    RefusingStore()
    {
        qputenv("http_proxy", "http://" + server.address());
        qunsetenv("no_proxy");
        qunsetenv("NO_PROXY");
        files.useClassicClient();
        for (const char *d : {"a.com", "bb.com", "ccc.com"})
            files.store->addDomain(QString::fromLatin1(d));
        files.store.reset();
        refuse(true);
    }
    ~RefusingStore()
    {
        HttpTransfer::finishAll();
        qunsetenv("http_proxy");
    }

    void refuse(bool on)
    {
        SqlDatabase db(files.path());
        db.setKey(FileStore::password());
        db.execute(on ? "create trigger refuse before insert on shoulu"
                        " begin select raise(abort, 'database or disk is full'); end"
                      : "drop trigger refuse");
    }

    // The domain's rows as the store now holds them, oldest first.
    QList<HistoryRow> rows(const QString &domain) const
    {
        FileStore store(files.path());
        return store.rowsOf(domain);
    }
};

// A single query of `domain`, until the session tells the run's end.
bool askOne(core::Session &session, const QString &domain)
{
    QSignalSpy ended(&session, &core::Session::runEnded);
    session.domains().setText(domain);
    session.runner().startSingle();
    return ended.wait(15000);
}

// Ticks the batch's pacing here until its `launched`-th domain is out.
void launchUpTo(QueryRunner &runner, int launched)
{
    for (int i = 0; i < 10 && runner.run().batchIndex < launched; ++i)
        runner.tick();
}

} // namespace

class TestWaitingRows : public QObject
{
    Q_OBJECT
private slots:
    void refusedRowsWaitAndGoInInOrder();
    void rowsStillWaitingAtTheEndAreKept();
};

// A batch's rows refused one after the other wait; the counting goes on,
// and the first row the store takes brings the waiting ones in before it.
void TestWaitingRows::refusedRowsWaitAndGoInInOrder()
{
    RefusingStore f;
    core::Session session(f.files.path());
    QVERIFY(session.open().opened());
    QueryRunner &runner = session.runner();
    QSignalSpy failed(&session, &core::Session::failed);
    QSignalSpy ended(&session, &core::Session::runEnded);
    QStringList statuses;
    QList<int> gauge;
    QObject::connect(&runner, &QueryRunner::statusChanged,
                     [&statuses](const QString &t) { statuses << t; });
    QObject::connect(&runner, &QueryRunner::gaugeValueChanged, [&gauge](int v) { gauge << v; });
    runner.setDelay(1);
    runner.startBatch();
    runner.timer().stop(); // ticked here instead

    for (int launched = 1; launched <= 2; ++launched) {
        launchUpTo(runner, launched);
        QTRY_COMPARE_WITH_TIMEOUT(session.rowsWaiting(), launched, 10000);
        // Every refusal is told, with how many rows wait then.
        QTRY_COMPARE(failed.size(), launched);
        const QString told = failed.last().at(0).toString();
        QVERIFY2(told.contains("database or disk is full\n") &&
                     told.contains(QStringLiteral(" %1 ").arg(launched)),
                 qPrintable(told));
    }
    QCOMPARE(runner.run().answers, 14); // the counting goes on
    QVERIFY(f.rows("a.com").isEmpty());

    f.refuse(false);
    launchUpTo(runner, 3);
    QVERIFY(ended.wait(15000));
    QTRY_COMPARE(session.rowsWaiting(), 0);
    QCOMPARE(failed.size(), 2);
    QCOMPARE(gauge.last(), 21);
    QCOMPARE(statuses.last(), QStringLiteral("查询完毕：ccc.com"));
    const QList<HistoryRow> a = f.rows("a.com"), b = f.rows("bb.com"), c = f.rows("ccc.com");
    QCOMPARE(a.size(), 1);
    QCOMPARE(b.size(), 1);
    QCOMPARE(c.size(), 1);
    // In the order their domains completed, each with its own figures and
    // the run's time.
    QVERIFY(a[0].id < b[0].id && b[0].id < c[0].id);
    QCOMPARE(a[0].result.total, 1000 + 5);
    QCOMPARE(c[0].result.total, 1000 + 7);
    QCOMPARE(a[0].searchtime, c[0].searchtime);
}

// A row still refused when its run ends waits: tried again on demand (and
// told again while refused), written before a later run's rows, and put
// aside beside the store rather than lost.
void TestWaitingRows::rowsStillWaitingAtTheEndAreKept()
{
    RefusingStore f;
    core::Session session(f.files.path());
    QVERIFY(session.open().opened());
    QSignalSpy failed(&session, &core::Session::failed);
    QVERIFY(askOne(session, "a.com"));
    QCOMPARE(session.rowsWaiting(), 1);
    QCOMPARE(failed.size(), 1);

    session.retryWaiting(); // still refused: told again, still kept
    QTRY_COMPARE(failed.size(), 2);
    QCOMPARE(session.rowsWaiting(), 1);
    f.refuse(false);
    session.retryWaiting();
    QCOMPARE(session.rowsWaiting(), 0);
    QCOMPARE(f.rows("a.com").size(), 1);
    QCOMPARE(f.rows("a.com")[0].result.total, 1000 + 5);

    // A later run writes what an earlier one left before its own rows.
    f.refuse(true);
    QVERIFY(askOne(session, "a.com"));
    QCOMPARE(session.rowsWaiting(), 1);
    f.refuse(false);
    QVERIFY(askOne(session, "bb.com"));
    // Written off this thread: the run's end can be told meanwhile.
    QTRY_COMPARE(session.rowsWaiting(), 0);
    const QList<HistoryRow> a = f.rows("a.com"), b = f.rows("bb.com");
    QCOMPARE(a.size(), 2);
    QCOMPARE(b.size(), 1);
    QVERIFY(a[1].id < b[0].id);

    // Given up here, kept beside the store for its next opening.
    f.refuse(true);
    QVERIFY(askOne(session, "ccc.com"));
    int kept = 0;
    QCOMPARE(session.putWaitingAside(kept), QString());
    QCOMPARE(kept, 1);
    QCOMPARE(session.rowsWaiting(), 0);
    QVERIFY(f.rows("ccc.com").isEmpty());
}

QTEST_GUILESS_MAIN(TestWaitingRows)
#include "tst_waitingrows.moc"
