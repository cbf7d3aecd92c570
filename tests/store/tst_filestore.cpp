/*
 * Tests the encrypted file store against the file it keeps on disk. Opening a corrupt, foreign or
 * mis-shaped file must throw and leave the bytes as they were, and creating a store must not
 * overwrite an existing file. Statements, lock waits, file modes, read-only opening, upgrades of
 * older layouts, spreadsheet cell text and crash survival are checked as well. Most tests build a
 * store through StoreFixture, reset its store pointer to close it, change the file through a
 * second raw SqlDatabase keyed with FileStore::password(), then reopen it and compare digestOf
 * before and after.
 */
#include "store/ResultCells.h"
#include "store/file/FileStore.h"

#include "support/StoreFixture.h"
#include "support/StoreRows.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace {} // namespace

// Each private slot runs as one test, and a slot ending in _data supplies the rows for the slot of
// the same name.
class TestFileStore : public QObject
{
    Q_OBJECT
private slots:
    void openFailuresLeaveFileAlone_data();
    void openFailuresLeaveFileAlone();
    void createRefusesExistingFile();
    void statementsHoldOneStatementEach();
    void engineErrorsCarryTheEngineMessage();
    void shortLockIsWaitedFor();
    void filesOnlyTheUserCanRead();
    void readOnlyStoreOpensAndRefusesWrites();
    void failedTransferKeepsItsReason();
    void storeWithoutAnswerTableGetsIt();
    void olderStoresGetTheSettingTable();
    void olderStoresReadWithoutPages();
    void cellsForSheets_data();
    void cellsForSheets();
    void committedRowSurvivesKill();
};

// The kind string both names the row and picks the setup branch in openFailuresLeaveFileAlone, so
// a new kind needs its own branch there. A kind with no branch leaves the path absent, which is
// what "missing" relies on.
void TestFileStore::openFailuresLeaveFileAlone_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"missing", "wrong key", "random bytes", "truncated", "plain sqlite",
                             "no tables", "missing column", "empty file",
                             "answer table of another shape", "setting table of another shape"})
        QTest::newRow(kind) << QString::fromLatin1(kind);
}

void TestFileStore::openFailuresLeaveFileAlone()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath("setting.dat");
    // makeWith sets a key only when one is given, so the "plain sqlite" case gets a database with
    // no key at all.
    auto makeWith = [&](const QByteArray &key, const char *sql) {
        QFile(path).open(QIODevice::WriteOnly); // an empty file is a new database
        SqlDatabase db(path);
        if (!key.isEmpty())
            db.setKey(key);
        db.execute(sql);
    };
    if (kind == "wrong key") {
        // The layout looks like a store, but the file is keyed with a key other than
        // FileStore::password().
        makeWith("another key", "create table domain(id, domain); create table x(y)");
    } else if (kind == "random bytes") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 8192 random bytes carry no valid database header.
        QByteArray bytes(8192, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(QRandomGenerator::global()->bounded(256));
        file.write(bytes);
    } else if (kind == "truncated") {
        FileStore::create(path);
        {
            FileStore store(path);
            // 200 domains push the file past 2048 bytes, which is checked next, so cutting it to
            // 1500 bytes removes written content rather than only unused space.
            for (int i = 0; i < 200; ++i)
                store.addDomain(QString("domain%1.com").arg(i));
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.size() > 2048);
        file.resize(1500);
    } else if (kind == "plain sqlite") {
        // Has the full domain and shoulu columns that the other cases lack, but no key.
        makeWith({}, "create table domain(id INTEGER PRIMARY KEY AUTOINCREMENT, domain TEXT);"
                     "create table shoulu(id, domain, baidu, baidu1, baidu7, baidu30, baidu360,"
                     " baidudomain, baiduindex, baiduisfirst, yyyy, mm, dd, searchtime)");
    } else if (kind == "no tables") {
        // Keyed correctly, but it holds none of the store's tables.
        makeWith(FileStore::password(), "create table other(x)");
    } else if (kind == "missing column") {
        // The shoulu table has only three of its columns, so only a check of the columns, and not
        // just of the table names, rejects this file.
        makeWith(FileStore::password(),
                 "create table domain(id, domain); create table shoulu(id, domain, baidu)");
    } else if (kind == "empty file") {
        QFile(path).open(QIODevice::WriteOnly);
    } else if (kind.endsWith("of another shape")) {
        // A store as this program makes it, but for one of the tables it
        // adds, which another program made otherwise.
        FileStore::create(path);
        SqlDatabase db(path);
        db.setKey(FileStore::password());
        // Everything is right except one table that the store adds, which is replaced by a
        // single-column table of the same name.
        db.execute(kind.startsWith("answer") ? "drop table answer; create table answer(x)"
                                             : "drop table setting; create table setting(x)");
    }
    // The digest must match after the failed open, so a rejected file is never upgraded or
    // rewritten by the attempt. For "missing", the last check also shows that the open did not
    // create the file.
    const QByteArray before = digestOf(path);
    QVERIFY_THROWS_EXCEPTION(StoreOpenError, FileStore store(path));
    QCOMPARE(digestOf(path), before);
    QCOMPARE(QFile::exists(path), kind != "missing");
}

void TestFileStore::createRefusesExistingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("setting.dat");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("keep me");
    file.close();
    // The existing file must make create throw before it writes anything.
    QVERIFY_THROWS_EXCEPTION(StoreError, FileStore::create(path));
    // Compares against the hash of the known contents, so any rewrite or truncation by create
    // would show here.
    QCOMPARE(digestOf(path), QCryptographicHash::hash("keep me", QCryptographicHash::Sha256));
}

void TestFileStore::statementsHoldOneStatementEach()
{
    StoreFixture f;
    SqlDatabase db(f.path());
    db.setKey(FileStore::password());
    // A trailing semicolon and whitespace still count as one statement. A second statement, even
    // after a comment, or no statement at all, throws.
    SqlStatement single(db, "select count(*) from domain;  \n");
    QCOMPARE(SqlCursor(single).step(), true);
    QVERIFY_THROWS_EXCEPTION(StoreError, SqlStatement(db, "select 1; delete from domain"));
    QVERIFY_THROWS_EXCEPTION(StoreError, SqlStatement(db, "select 1 -- fine\n; select 2"));
    QVERIFY_THROWS_EXCEPTION(StoreError, SqlStatement(db, "  "));

    // A run left part-way (a row still pending) does not hold the next one.
    SqlStatement list(db, "select domain from domain order by id");
    f.store->addDomain("a.com");
    f.store->addDomain("b.com");
    {
        SqlCursor first(list);
        QVERIFY(first.step());
        QCOMPARE(first.columnText(0), QStringLiteral("a.com"));
    }
    SqlCursor again(list);
    QVERIFY(again.step());
    QCOMPARE(again.columnText(0), QStringLiteral("a.com"));
}

void TestFileStore::engineErrorsCarryTheEngineMessage()
{
    StoreFixture f;
    // A second connection holding the write lock makes every write fail.
    SqlDatabase other(f.path());
    other.setKey(FileStore::password());
    // An exclusive transaction on the second connection keeps the store's write from going through
    // even after its busy wait.
    other.execute("begin exclusive");
    try {
        f.store->addDomain("a.com");
        QFAIL("no error");
    } catch (const StoreError &e) {
        // The engine's own message must reach what(), shown here by the word "locked".
        QVERIFY2(QByteArray(e.what()).contains("locked"), e.what());
    }
    // After the rollback the same add succeeds. addDomain writes no day rows, so the history stays
    // empty.
    other.execute("rollback");
    f.store->addDomain("a.com");
    QCOMPARE(f.store->dayHistory("a.com").size(), 0);
}

void TestFileStore::shortLockIsWaitedFor()
{
    StoreFixture f;
    f.store->addDomain("a.com");
    SqlDatabase other(f.path());
    other.setKey(FileStore::password());
    other.execute("begin exclusive");
    QueryResult r;
    // The total of 42 marks this row, so reading it back below proves that this write landed.
    r.total = 42;
    QElapsedTimer clock;
    clock.start();
    // The wait happens inside the engine on this thread; the release comes
    // from a helper thread so that nothing needs the event loop meanwhile.
    std::thread releaser([&other] {
        // Releases the lock after a fifth of the busy timeout, so appendRow must succeed by
        // waiting. With a 5000 ms timeout, for example, the release comes at 1000 ms and the check
        // below needs at least 950 ms elapsed.
        std::this_thread::sleep_for(std::chrono::milliseconds(SqlDatabase::BusyTimeoutMs / 5));
        other.execute("rollback");
    });
    f.store->appendRow("a.com", datetime::make(QDate(2026, 1, 1)), r);
    releaser.join();
    // The 50 ms margin allows for the sleep and the clock starting at slightly different moments.
    QVERIFY(clock.elapsed() >= SqlDatabase::BusyTimeoutMs / 5 - 50);
    QCOMPARE(f.store->dayHistory("a.com").value(0).result.total, 42);
}

void TestFileStore::filesOnlyTheUserCanRead()
{
    // A mask of 022 would leave new files readable by group and others, so the 0600 checked below
    // must come from the store itself.
    const mode_t old = ::umask(022);
    StoreFixture f;
    f.store->addDomain("a.com"); // the log and shared-memory files exist now
    ::umask(old);
    // The database file and its -wal and -shm companion files are checked alike.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        struct stat info
        {};
        QCOMPARE(::stat(QFile::encodeName(f.path() + suffix).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
    }
}

void TestFileStore::readOnlyStoreOpensAndRefusesWrites()
{
    StoreFixture f;
    f.store->addDomain("a.com");
    // The total of 7 identifies the row when it is read back through the read-only store.
    addRow(*f.store, runFor("a.com", at(2020, 1, 1), 7));
    // Closes the writable store so the digest and the read-only open both see the finished file.
    f.store.reset();
    const QByteArray digest = digestOf(f.path());
    // The URI form with mode=ro opens the file without write access.
    FileStore store("file:" + f.path() + "?mode=ro");
    // writeProblem holds the reason writes are impossible. It is empty for a writable open, as the
    // last line checks.
    QVERIFY2(store.writeProblem().contains("readonly"), qPrintable(store.writeProblem()));
    QCOMPARE(store.latestRows().size(), 1);
    try {
        store.appendRow("a.com", at(2020, 1, 2), QueryResult{});
        QFAIL("no error");
    } catch (const StoreError &e) {
        QVERIFY2(QByteArray(e.what()).contains("readonly"), e.what());
    }
    QCOMPARE(store.latestRows().value(0).result.total, 7);
    // The refused append left the file byte for byte unchanged.
    QCOMPARE(digestOf(f.path()), digest);
    QCOMPARE(FileStore(f.path()).writeProblem(), QString());
}

namespace {

// The answer table's kind and detail of the newest row, as any tool reads
// them; "-" for null.
QStringList detailsOfNewestRow(const QString &path)
{
    SqlDatabase other(path);
    other.setKey(FileStore::password());
    // Reads the answer rows of the highest shoulu id in kind order, each as "kind detail". For
    // example, kind 3 with a reason gives "3 Operation timed out after 90000 ms".
    SqlStatement rows(other, "select kind, ifnull(detail, '-') from answer where shoulu_id = "
                             "(select max(id) from shoulu) order by kind");
    SqlCursor cursor(rows);
    QStringList seen;
    while (cursor.step())
        seen << QString::number(cursor.columnInt(0)) + u' ' + cursor.columnText(1);
    return seen;
}

} // namespace

// Why a transfer failed is kept beside its outcome; other answers keep
// nothing there. A store whose answer table is older gets the column when
// opened for writing, and opens read-only as it is.
void TestFileStore::failedTransferKeepsItsReason()
{
    StoreFixture f;
    f.store->addDomain("a.com");
    f.store.reset();
    {
        SqlDatabase other(f.path());
        other.setKey(FileStore::password());
        // Recreates the answer table without the detail column.
        other.execute("drop table answer; create table answer(shoulu_id INTEGER NOT NULL,"
                      " kind INTEGER NOT NULL, outcome TEXT NOT NULL, status INTEGER NOT NULL,"
                      " PRIMARY KEY(shoulu_id, kind));");
    }
    AnswerRecords records{};
    // Every kind is read with status 200, and only kind 3 fails and carries a reason text.
    records.fill(AnswerRecord{AnswerOutcome::Read, 200});
    records[3] = AnswerRecord{AnswerOutcome::Failed, 200, "Operation timed out after 90000 ms"};
    {
        const QByteArray before = digestOf(f.path());
        // The read-only open reads the old layout without adding the column, which the unchanged
        // digest confirms.
        FileStore readOnly("file:" + f.path() + "?mode=ro");
        QVERIFY(readOnly.dayHistory("a.com").isEmpty());
        QCOMPARE(digestOf(f.path()), before);
    }
    // The writable open adds the detail column, so the append below stores kind 3's reason and
    // null for the other kinds, which shows as "-".
    FileStore store(f.path());
    store.appendRow("a.com", at(2020, 1, 1), QueryResult{}, records);
    QCOMPARE(detailsOfNewestRow(f.path()),
             (QStringList{"0 -", "1 -", "2 -", "3 Operation timed out after 90000 ms", "4 -", "5 -",
                          "6 -"}));
    QCOMPARE(store.dayHistory("a.com").value(0).answers->at(3).outcome, AnswerOutcome::Failed);
}

void TestFileStore::storeWithoutAnswerTableGetsIt()
{
    StoreFixture f;
    f.store->addDomain("a.com");
    addRow(*f.store, runFor("a.com", at(2020, 1, 1), 1));
    f.store.reset();
    {
        SqlDatabase other(f.path());
        other.setKey(FileStore::password());
        other.execute("drop table answer");
    }
    FileStore store(f.path());
    // With the answer table gone, an existing row reads back with no answers at all, which is not
    // the same as an empty set.
    QVERIFY(!store.dayHistory("a.com").value(0).answers.has_value());
    // The writable open recreated the table, so even an empty AnswerRecords gives the new row its
    // answers.
    store.appendRow("a.com", at(2020, 1, 2), QueryResult{}, AnswerRecords{});
    QVERIFY(store.dayHistory("a.com").value(0).answers.has_value());
}

// A store from before settings were kept gets their table when opened for
// writing, and read-only it reads as defaults and is left byte for byte as
// it was.
void TestFileStore::olderStoresGetTheSettingTable()
{
    StoreFixture f;
    f.store->setSetting("agent", "A/2");
    f.store.reset();
    {
        SqlDatabase other(f.path());
        other.setKey(FileStore::password());
        other.execute("drop table setting");
    }
    const QByteArray digest = digestOf(f.path());
    {
        FileStore readOnly("file:" + f.path() + "?mode=ro");
        // Read-only, the missing table reads as empty settings and raises no error.
        QVERIFY(readOnly.settings().isEmpty());
    }
    QCOMPARE(digestOf(f.path()), digest);
    FileStore store(f.path());
    // The "agent" setting went with the dropped table, so the table recreated on a writable open
    // starts empty.
    QVERIFY(store.settings().isEmpty());
    store.setSetting("client", "classic");
    QCOMPARE(store.settings().value("client"), QStringLiteral("classic"));
}

// A store from before pages were kept, opened for reading, has none: it
// is read as it is and left byte for byte as it was.
void TestFileStore::olderStoresReadWithoutPages()
{
    StoreFixture f;
    f.store->addDomain("a.com");
    f.store.reset();
    {
        SqlDatabase other(f.path());
        other.setKey(FileStore::password());
        // Drops all four page tables while the domain a.com stays.
        other.execute("drop table page; drop table page_push; drop table page_day;"
                      " drop table push_remain;");
    }
    const QByteArray digest = digestOf(f.path());
    {
        FileStore readOnly("file:" + f.path() + "?mode=ro");
        QVERIFY(readOnly.pages("a.com").isEmpty());
        QVERIFY(readOnly.pagesToCheck("a.com", QDate(2026, 11, 1), 10).isEmpty());
        QVERIFY(readOnly.pageCoverage("a.com").isEmpty());
        QVERIFY(readOnly.latestPageCoverage().isEmpty());
        QVERIFY(!readOnly.pushRemain("a.com"));
        // a.com is still stored, so the store does not count as empty even though its page tables
        // are gone.
        QVERIFY(!readOnly.holdsNothing());
    }
    QCOMPARE(digestOf(f.path()), digest);
}

void TestFileStore::cellsForSheets_data()
{
    // A cell starting with =, +, -, @, a tab or a carriage return gets a leading apostrophe so a
    // spreadsheet shows it as text. "-1" and "+2.5" stay as they are because they read as numbers,
    // while "-2+3" and a lone "-" do not.
    QTest::addColumn<QString>("cell");
    QTest::addColumn<QString>("shown");
    QTest::newRow("formula") << "=1+1"
                             << "'=1+1";
    QTest::newRow("plus") << "+cmd|' /C calc'!A0"
                          << "'+cmd|' /C calc'!A0";
    QTest::newRow("minus, not a number") << "-2+3"
                                         << "'-2+3";
    QTest::newRow("at") << "@SUM(1+1)"
                        << "'@SUM(1+1)";
    QTest::newRow("tab") << "\t=1"
                         << "'\t=1";
    QTest::newRow("carriage return") << "\r=1"
                                     << "'\r=1";
    QTest::newRow("negative number") << "-1"
                                     << "-1";
    QTest::newRow("signed decimal") << "+2.5"
                                    << "+2.5";
    QTest::newRow("lone minus") << "-"
                                << "'-";
    QTest::newRow("plain domain") << "a.com"
                                  << "a.com";
    // Only the first character decides, so an equals sign later in the text is left alone.
    QTest::newRow("formula later in the text") << "a=1"
                                               << "a=1";
    // An empty cell stays empty, with no apostrophe added.
    QTest::newRow("empty") << ""
                           << "";
}

void TestFileStore::cellsForSheets()
{
    QFETCH(QString, cell);
    QFETCH(QString, shown);
    QCOMPARE(resultcells::forSheet(cell), shown);
}

void TestFileStore::committedRowSurvivesKill()
{
    // A writer appends rows and reports each commit; it is killed at an
    // arbitrary moment, and every reported row must be in the file.
    StoreFixture f;
    // Closes the fixture's store so that only the child process writes to the file.
    f.store.reset();
    QProcess writer;
    // store_writer must sit beside the test binary. It takes the store path and prints each
    // committed count on its own line.
    writer.start(QCoreApplication::applicationDirPath() + "/store_writer", {f.path()});
    QVERIFY(writer.waitForStarted());
    qint64 committed = 0;
    // Reads until at least 40 commits are reported, or until 10 seconds pass with no output. Each
    // line overwrites the count, so the last line read holds the latest count.
    while (committed < 40 && writer.waitForReadyRead(10000)) {
        while (writer.canReadLine())
            committed = writer.readLine().trimmed().toLongLong();
    }
    QVERIFY(committed >= 40);
    writer.kill();
    QVERIFY(writer.waitForFinished());
    // Lines still buffered after the kill may report later commits, and qMax keeps the highest
    // one.
    while (writer.canReadLine())
        committed = qMax(committed, writer.readLine().trimmed().toLongLong());

    FileStore store(f.path());
    // Uses at least rather than equal, because the writer may have committed rows it had not yet
    // reported when it was killed.
    QVERIFY(qint64(store.dayHistory("kill.com").size()) >= committed);
}

// Runs the tests under a QCoreApplication, which applicationDirPath above depends on.
QTEST_GUILESS_MAIN(TestFileStore)
#include "tst_filestore.moc"
