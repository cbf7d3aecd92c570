#include "alerts/AlertLog.h"
#include "store/PendingJournal.h"
#include "store/file/FileStore.h"
#include "store/team/PgStore.h"
#include "support/PgFixture.h"
#include "support/StoreFixture.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A line as a run writes it, with fields to spoil.
QByteArray rowLine(const QByteArray &domain = "\"a.com\"", const QByteArray &total = "5",
                   const QByteArray &date = "\"2026-12-01 00:00:00\"",
                   const QByteArray &time = "\"2026-12-12 10:00:00\"",
                   const QByteArray &outcome = "\"read\"")
{
    return "{\"domain\":" + domain + ",\"time\":" + time + ",\"counts\":[" + total +
           ",1,2,3,4,6],\"date\":" + date + ",\"first\":true,\"answers\":[[" + outcome +
           ",200],[\"read\",200],[\"read\",200],[\"read\",200],[\"read\",200],[\"read\",200],"
           "[\"current\",200,\"\"]]}";
}

void writeFile(const QString &path, const QByteArray &bytes, int mode = 0600)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
    f.close();
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestPendingJournal : public QObject
{
    Q_OBJECT

private slots:
    void onlyRowsAsARunWritesThemAreStored_data();
    void onlyRowsAsARunWritesThemAreStored();
    void aJournalNotTheUsersOwnIsNeitherReadNorRemoved_data();
    void aJournalNotTheUsersOwnIsNeitherReadNorRemoved();
    void writingNeverFollowsWhatWasPutInItsPlace_data();
    void writingNeverFollowsWhatWasPutInItsPlace();
    void writtenRowsComeBackWhole();
    void replayedRowsRaiseAlerts();
    void aTeamStoresJournalIsThisMachinesOwn();
};

// A crafted line is set aside with its reason, never stored; the good
// lines around it are.
void TestPendingJournal::onlyRowsAsARunWritesThemAreStored_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("reason");
    QTest::newRow("negative count") << rowLine("\"b.com\"", "-5") << "数字超出范围";
    QTest::newRow("far negative") << rowLine("\"b.com\"", "-999999") << "数字超出范围";
    QTest::newRow("past 32 bits") << rowLine("\"b.com\"", "3000000000") << "数字超出范围";
    QTest::newRow("a fraction") << rowLine("\"b.com\"", "1.5") << "数字超出范围";
    QTest::newRow("a formula") << rowLine("\"=HYPERLINK(\\\"http://x\\\")\"") << "域名无效";
    QTest::newRow("a line break in the name") << rowLine("\"b.com\\nc.com\"") << "域名无效";
    QTest::newRow("an uncleaned name") << rowLine("\"HTTP://B.com/\"") << "域名无效";
    QTest::newRow("date in 2999") << rowLine("\"b.com\"", "5", "\"2999-01-01 00:00:00\"")
                                  << "快照日期无效";
    QTest::newRow("asked in 2999")
        << rowLine("\"b.com\"", "5", "\"2026-12-01 00:00:00\"", "\"2999-01-01 00:00:00\"")
        << "查询时间无效";
    QTest::newRow("unknown outcome") << rowLine("\"b.com\"", "5", "\"2026-12-01 00:00:00\"",
                                                "\"2026-12-12 10:00:00\"", "\"great\"")
                                     << "答案记录无效";
    // Each field in range, but no run writes them together.
    QTest::newRow("a total read as -1") << rowLine("\"b.com\"", "-1") << "数字与答案不符";
    QTest::newRow("the zero day as a date read")
        << rowLine("\"b.com\"", "5", "\"1899-12-30 00:00:00\"") << "快照日期与答案不符";
    QTest::newRow("no snapshot as a date read")
        << rowLine("\"b.com\"", "5", "\"1900-01-01 00:00:00\"") << "快照日期与答案不符";
    const QByteArray figures = "\"figures\":[[1,\"read\",200],[2,\"read\",200],[3,\"read\",200],"
                               "[-1,\"blocked\",403],[5,\"read\",200]]";
    QTest::newRow("an engine named twice")
        << rowLine().chopped(1) + ",\"engines\":[{\"engine\":\"360\"," + figures +
               "},{\"engine\":\"360\"," + figures + "}]}"
        << "其他搜索引擎的数字无效";
    QTest::newRow("Baidu as another engine")
        << rowLine().chopped(1) + ",\"engines\":[{\"engine\":\"baidu\"," + figures + "}]}"
        << "其他搜索引擎的数字无效";
    QTest::newRow("garbage") << QByteArray("\x01\x02garbage") << "不是完整的一条查询结果";
    QTest::newRow("too long") << QByteArray(pendingjournal::MaxLine + 10, 'x') << "过长";
}

void TestPendingJournal::onlyRowsAsARunWritesThemAreStored()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, reason);
    StoreFixture f;
    for (const char *d : {"a.com", "b.com", "c.com", "d.com"})
        f.store->addDomain(QString::fromLatin1(d));
    const QString journal = pendingjournal::pathFor(f.path());
    // The last line was cut short by a crash while it was appended.
    writeFile(journal, rowLine() + '\n' + line + '\n' + rowLine("\"c.com\"") + "\n\n" +
                           rowLine("\"d.com\"").left(40));
    const pendingjournal::Replayed done =
        pendingjournal::replay(f.path(), *f.store, AlertLog::keeper());
    QCOMPARE(done.written, 2);
    QCOMPARE(done.rejected, 2);
    QVERIFY2(done.reasons.value(0).contains(QStringLiteral("第 2 行：") + reason),
             qPrintable(done.reasons.join(u'|')));
    QVERIFY2(done.reasons.value(1).contains(QStringLiteral("第 5 行：不完整")),
             qPrintable(done.reasons.join(u'|')));
    QVERIFY(!QFile::exists(journal));
    QCOMPARE(f.store->rowsOf("a.com").size(), 1);
    QCOMPARE(f.store->rowsOf("c.com").size(), 1);
    QCOMPARE(f.store->rowsOf("b.com").size(), 0);
    QCOMPARE(f.store->rowsOf("d.com").size(), 0);

    // Set aside for the user to look at, the user's alone.
    const QString rejected = pendingjournal::rejectedPathFor(f.path());
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(rejected).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
    const QByteArray kept = readFile(rejected);
    QVERIFY(kept.contains(line.left(1000)));
    QVERIFY(kept.contains(reason.toUtf8()));
    QVERIFY(done.message(f.path()).contains(rejected));
}

// A journal another program put in place is not read, not waited on, not
// removed: a FIFO, a link to a device, another's or a shared file.
void TestPendingJournal::aJournalNotTheUsersOwnIsNeitherReadNorRemoved_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("FIFO") << "fifo"
                          << "不是普通文件";
    QTest::newRow("link to /dev/zero") << "link"
                                       << "是一个链接";
    QTest::newRow("writable by all") << "0666"
                                     << "其他用户也可以写入";
    QTest::newRow("writable by the group") << "0620"
                                           << "其他用户也可以写入";
    QTest::newRow("another user's") << "chown"
                                    << "属于其他用户";
    QTest::newRow("a hard link") << "hardlink"
                                 << "另有硬链接";
}

void TestPendingJournal::aJournalNotTheUsersOwnIsNeitherReadNorRemoved()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    StoreFixture f;
    const QString journal = pendingjournal::pathFor(f.path());
    const QByteArray name = QFile::encodeName(journal);
    if (kind == u"fifo") {
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    } else if (kind == u"link") {
        QCOMPARE(::symlink("/dev/zero", name.constData()), 0);
    } else if (kind == u"hardlink") {
        writeFile(journal, rowLine() + '\n');
        QCOMPARE(::link(name.constData(), QFile::encodeName(f.path() + ".other").constData()), 0);
    } else if (kind == u"chown") {
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        writeFile(journal, rowLine() + '\n');
        QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
    } else {
        writeFile(journal, rowLine() + '\n', kind.toInt(nullptr, 8));
    }
    QVERIFY_THROWS_EXCEPTION(pendingjournal::Untrusted,
                             pendingjournal::replay(f.path(), *f.store, AlertLog::keeper()));
    try {
        pendingjournal::replay(f.path(), *f.store, AlertLog::keeper());
    } catch (const pendingjournal::Untrusted &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(reason), e.what());
    }
    struct stat st = {};
    QCOMPARE(::lstat(name.constData(), &st), 0);
    QCOMPARE(f.store->storedNames().size(), 0);
}

// A link, a FIFO or a folder put where the journal goes while a run waits
// is refused: nothing is written through it, and nothing blocks.
void TestPendingJournal::writingNeverFollowsWhatWasPutInItsPlace_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to another file") << "link";
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("folder") << "folder";
}

void TestPendingJournal::writingNeverFollowsWhatWasPutInItsPlace()
{
    QFETCH(QString, kind);
    StoreFixture f;
    const QString journal = pendingjournal::pathFor(f.path());
    const QByteArray name = QFile::encodeName(journal);
    const QString other = f.dir.filePath("other.txt");
    writeFile(other, "untouched\n");
    if (kind == u"link")
        QCOMPARE(::symlink(QFile::encodeName(other).constData(), name.constData()), 0);
    else if (kind == u"fifo")
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    else
        QCOMPARE(::mkdir(name.constData(), 0700), 0);
    PendingRow row{"a.com", datetime::make(QDate(2026, 12, 12)), {}, {}};
    QVERIFY(!pendingjournal::append(f.path(), {row}).isEmpty());
    QCOMPARE(readFile(other), QByteArray("untouched\n"));
}

void TestPendingJournal::writtenRowsComeBackWhole()
{
    StoreFixture f;
    f.store->addDomain("a.com");
    f.store->addDomain("b.com");
    PendingRow row{"a.com", datetime::make(QDate(2026, 12, 12), QTime(10, 0)), {}, {}};
    row.result.total = 2147483647;
    row.result.lastDay = -1;
    row.result.snapshotDate = datetime::noSnapshot();
    row.answers[0] = {AnswerOutcome::Current, 200, {}};
    row.answers[1] = {AnswerOutcome::Failed, 0, "Connection refused"};
    EngineFigures sogou;
    sogou.engine = Engine::Sogou;
    for (int window = 0; window < IndexWindows; ++window)
        sogou.figures[std::size_t(window)] = {{AnswerOutcome::Read, 200, {}}, 2'147'483'647, {}};
    sogou.figures[2] = {{AnswerOutcome::Failed, 0, "Connection refused"}, -1, {}};
    row.engines = {sogou};
    PendingRow second = row;
    second.domain = "b.com";
    second.engines = {};
    second.result.snapshotDate = datetime::make(QDate(2026, 12, 12));
    QCOMPARE(pendingjournal::append(f.path(), {row}), QString());
    QCOMPARE(pendingjournal::append(f.path(), {second}), QString());
    const pendingjournal::Replayed done =
        pendingjournal::replay(f.path(), *f.store, AlertLog::keeper());
    QCOMPARE(done.written, 2);
    QCOMPARE(done.rejected, 0);
    const HistoryRow stored = f.store->rowsOf("a.com").value(0);
    QCOMPARE(stored.result.total, 2147483647);
    QCOMPARE(stored.result.lastDay, -1);
    QVERIFY(stored.answers.has_value());
    // The list reads outcomes and statuses; the detail stays in the answer table.
    QCOMPARE((*stored.answers)[1].outcome, AnswerOutcome::Failed);
    QCOMPARE((*stored.answers)[0].outcome, AnswerOutcome::Current);
    QCOMPARE(f.store->rowsOf("b.com").value(0).result.snapshotDate,
             datetime::make(QDate(2026, 12, 12)));
    QCOMPARE(f.store->dayHistory("a.com").value(0).engines, row.engines);
    QVERIFY(f.store->dayHistory("b.com").value(0).engines.isEmpty());
}

// A row written in from the journal is weighed by the rules as any other.
void TestPendingJournal::replayedRowsRaiseAlerts()
{
    StoreFixture f;
    f.store->addDomain("a.com");
    QueryResult before;
    before.total = 5000;
    f.store->appendRow("a.com", datetime::make(QDate(2026, 12, 11), QTime(10, 0)), before);
    writeFile(pendingjournal::pathFor(f.path()), rowLine("\"a.com\"", "100") + '\n');
    const pendingjournal::Replayed done =
        pendingjournal::replay(f.path(), *f.store, AlertLog::keeper());
    QCOMPARE(done.written, 1);
    QCOMPARE(done.alerts, 1);
    AlertLog log(*f.store);
    const QList<AlertRecord> raised = log.since({});
    QCOMPARE(raised.size(), 1);
    QCOMPARE(raised[0].domain, QStringLiteral("a.com"));
}

// Rows a team store could not take wait in the user's data folder, in a
// journal named after the address without its password (the same store
// whatever password is given), and go into the store from there.
void TestPendingJournal::aTeamStoresJournalIsThisMachinesOwn()
{
    QTemporaryDir data;
    const QByteArray before = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    const QString address = QStringLiteral("postgresql://team:sekrit@db.example/talvexa");
    const QString journal = pendingjournal::pathFor(address);
    QVERIFY2(journal.startsWith(data.path() + QStringLiteral("/talvexa/team-")),
             qPrintable(journal));
    QVERIFY(!journal.contains(QStringLiteral("sekrit")));
    QCOMPARE(pendingjournal::pathFor(QStringLiteral("postgresql://team:other@db.example/talvexa")),
             journal);
    QVERIFY(pendingjournal::pathFor(QStringLiteral("postgresql://team@db.example/other")) !=
            journal);
    if (!pgTestAddress().isEmpty()) {
        const PgSchema schema;
        const QString team = schema.address();
        PgStore::create(team);
        PendingRow row{"a.com", datetime::make(QDate(2026, 12, 12), QTime(10, 0)), {}, {}};
        row.result.total = 77;
        QCOMPARE(pendingjournal::append(team, {row}), QString());
        QVERIFY(QFile::exists(pendingjournal::pathFor(team)));
        PgStore store(team);
        store.addDomain("a.com");
        QCOMPARE(pendingjournal::replay(team, store, AlertLog::keeper()).written, 1);
        QCOMPARE(store.rowsOf("a.com").value(0).result.total, 77);
        QVERIFY(!QFile::exists(pendingjournal::pathFor(team)));
    }
    if (before.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", before);
}

QTEST_GUILESS_MAIN(TestPendingJournal)
#include "tst_pendingjournal.moc"
