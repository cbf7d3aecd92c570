#include "store/DerivedRows.h"
#include "store/StoreError.h"
#include "store/StoreWriter.h"
#include "store/file/FileStore.h"
#include "store/file/SqlDatabase.h"
#include "support/StoreFixture.h"

#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <latch>

namespace {

PendingRow row(const QString &domain)
{
    PendingRow r;
    r.domain = domain;
    r.queryTime = QDateTime(QDate(2026, 12, 1), QTime(10, 0));
    r.result.total = 5;
    return r;
}

// What the writer did, in its order: "a" a row stored, "T" a task run.
// Rows whose domain starts with "x" are refused while `refusing` holds.
struct Journal
{
    QStringList done; // written on the writer's thread, read once it is told
    std::atomic_bool refusing{true};
    std::atomic_int refusals{0};

    RowKeeper keeper()
    {
        return {{}, [this](Store &store, const PendingRow &r) {
                    if (refusing && r.domain.startsWith(u'x') && ++refusals)
                        throw StoreError("database is locked");
                    store.appendRow(r.domain, r.queryTime, r.result, r.answers);
                    done << r.domain;
                    return 0;
                }};
    }
};

} // namespace

class TestStoreWriter : public QObject
{
    Q_OBJECT
private slots:
    void oneLine_data();
    void oneLine();
    void refusedRowsWaitForRetry();
    void refusedRowsAreTriedAgainByThemselves();
    void failedTaskToldOnce();
    void closeWithRowsWaiting();
    void daysLeftForLaterCopiedWhileIdle();
};

// Rows and tasks are done in the order given; a task sees the rows given
// before it, and one behind a refused row runs without it.
void TestStoreWriter::oneLine_data()
{
    QTest::addColumn<QString>("given"); // a row's domain, or T for a task
    QTest::addColumn<QString>("done");
    QTest::addColumn<int>("waiting");

    QTest::newRow("rows, then a task") << "a b T"
                                       << "a b T" << 0;
    QTest::newRow("tasks between rows") << "T a T b T"
                                        << "T a T b T" << 0;
    QTest::newRow("a task behind a refused row") << "a x b T"
                                                 << "a T" << 2;
    QTest::newRow("tasks behind a refused row") << "x T a T"
                                                << "T T" << 2;
}

void TestStoreWriter::oneLine()
{
    QFETCH(QString, given);
    QFETCH(QString, done);
    QFETCH(int, waiting);
    StoreFixture f;
    Journal journal;
    StoreWriter writer(FileStore::opener(f.path()), journal.keeper());
    QSignalSpy failed(&writer, &StoreWriter::failed);
    // Everything is in line before the writer gets to it.
    std::latch inLine(1);
    writer.submit([&inLine](Store &) { inLine.wait(); }, {});
    int told = 0;
    for (const QString &item : given.split(u' ')) {
        if (item == u"T")
            writer.submit([&journal](Store &) { journal.done << QStringLiteral("T"); },
                          [&told](const QString &failure) {
                              QVERIFY(failure.isEmpty());
                              ++told;
                          });
        else
            writer.enqueue(row(item));
    }
    inLine.count_down();
    QTRY_COMPARE(told, int(given.count(u'T')));
    QTRY_VERIFY(writer.idle());
    QCOMPARE(journal.done.join(u' '), done);
    QCOMPARE(writer.waiting(), waiting);
    QTRY_COMPARE(failed.size(), waiting > 0 ? 1 : 0);
    if (waiting > 0)
        QCOMPARE(failed.first().at(1).toInt(), waiting);
}

// A refused row stays first in line with those behind it until retry(),
// then they go in, in order.
void TestStoreWriter::refusedRowsWaitForRetry()
{
    StoreFixture f;
    Journal journal;
    StoreWriter writer(FileStore::opener(f.path()), journal.keeper());
    QSignalSpy stored(&writer, &StoreWriter::rowStored);
    QSignalSpy failed(&writer, &StoreWriter::failed);
    std::latch inLine(1);
    writer.submit([&inLine](Store &) { inLine.wait(); }, {});
    writer.enqueue(row("x1"));
    writer.enqueue(row("b"));
    inLine.count_down();
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(0).toString(), QStringLiteral("database is locked"));
    QVERIFY(writer.idle());
    QCOMPARE(writer.waiting(), 2);
    journal.refusing = false;
    QVERIFY(writer.flush());
    QCOMPARE(journal.done, (QStringList{"x1", "b"}));
    QTRY_COMPARE(stored.size(), 2);
    QCOMPARE(failed.size(), 1);
    QCOMPARE(f.store->newestRowId(), 2);
}

// Rows refused at a run's end, when nobody will ask again: the writer
// tries them again after its pause, telling the same refusal only once.
void TestStoreWriter::refusedRowsAreTriedAgainByThemselves()
{
    StoreFixture f;
    Journal journal;
    StoreWriter writer(FileStore::opener(f.path()), journal.keeper());
    writer.setRetryPause(std::chrono::milliseconds(30));
    QSignalSpy stored(&writer, &StoreWriter::rowStored);
    QSignalSpy failed(&writer, &StoreWriter::failed);
    std::latch inLine(1);
    writer.submit([&inLine](Store &) { inLine.wait(); }, {});
    writer.enqueue(row("x1"));
    writer.enqueue(row("b"));
    inLine.count_down();
    QTRY_VERIFY(journal.refusals >= 4);
    QVERIFY(writer.waiting() == 2 && journal.done.isEmpty());
    journal.refusing = false;
    QTRY_COMPARE(stored.size(), 2);
    QCOMPARE(journal.done, (QStringList{"x1", "b"}));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().at(1).toInt(), 2);
    QCOMPARE(f.store->newestRowId(), 2);
}

void TestStoreWriter::failedTaskToldOnce()
{
    StoreFixture f;
    StoreWriter writer(FileStore::opener(f.path()), {});
    QStringList told;
    writer.submit([](Store &) { throw StoreError("disk I/O error"); },
                  [&told](const QString &failure) { told << failure; });
    writer.enqueue(row("a"));
    QTRY_COMPARE(writer.waiting(), 0);
    QTRY_VERIFY(writer.idle());
    QCoreApplication::processEvents();
    QCOMPARE(told, QStringList{"disk I/O error"});
    QCOMPARE(writer.perform([](Store &) {}), QString());
}

// Closing with rows waiting: nothing waits on them, and they are handed
// over in order to be kept for the next opening.
void TestStoreWriter::closeWithRowsWaiting()
{
    StoreFixture f;
    Journal journal;
    QList<PendingRow> taken;
    {
        StoreWriter writer(FileStore::opener(f.path()), journal.keeper());
        QSignalSpy failed(&writer, &StoreWriter::failed);
        writer.enqueue(row("x1"));
        writer.enqueue(row("x2"));
        writer.enqueue(row("c"));
        // Refused once, or once more for each row that came after a try.
        QTRY_VERIFY(!failed.isEmpty());
        taken = writer.takeWaiting();
        QCOMPARE(writer.waiting(), 0);
    }
    QCOMPARE(taken.size(), 3);
    QCOMPARE(taken.at(0).domain, QStringLiteral("x1"));
    QCOMPARE(taken.at(2).domain, QStringLiteral("c"));
    QVERIFY(journal.done.isEmpty());
    QCOMPARE(f.store->newestRowId(), 0);
}

// A long history's days, left for later by the first opening, are copied
// while the writer has nothing else to do; a row given meanwhile goes in.
void TestStoreWriter::daysLeftForLaterCopiedWhileIdle()
{
    StoreFixture f;
    const QStringList domains{"a.com", "b.com", "c.com"};
    for (const QString &domain : domains) {
        f.store->addDomain(domain);
        f.store->appendRow(domain, QDateTime(QDate(2026, 11, 30), QTime(9, 0)), row(domain).result);
    }
    f.store.reset();
    {
        SqlDatabase db(f.path());
        db.setKey(FileStore::password());
        derivedrows::drop(db);
    }
    QVERIFY(FileStore(f.path()).daysPending("a.com"));
    StoreWriter writer(FileStore::opener(f.path()), {});
    writer.submit([](Store &) {}, {});
    writer.enqueue(row("b.com"));
    QTRY_COMPARE(writer.waiting(), 0);
    FileStore reader(f.path());
    for (const QString &domain : domains)
        QTRY_VERIFY2(!reader.daysPending(domain), qPrintable(domain));
    QCOMPARE(reader.dayHistory("b.com").size(), 2);
}

QTEST_GUILESS_MAIN(TestStoreWriter)
#include "tst_storewriter.moc"
