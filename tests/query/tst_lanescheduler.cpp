// The lanes of today's client on their own: the settings that make them,
// and the schedule they keep (told the time, so nothing here waits).
#include "query/ClientSettings.h"
#include "query/LaneScheduler.h"

#include <QTest>

namespace {

LanePacing pacing()
{
    LanePacing p;
    p.floorGap = 100;
    p.cooldown = 1000;
    p.maxCooldown = 5000;
    p.firstBreak = 2000;
    return p;
}

// Launches `domains` domains, numbered from 1.
struct Launcher
{
    int domains = 1;
    int launched = 0;
    int operator()() { return launched < domains ? ++launched : 0; }
};

} // namespace

class TestLaneScheduler : public QObject
{
    Q_OBJECT
private slots:
    void proxySettings_data();
    void proxySettings();
    void noLaneIsRefused();
    void lanesFromSettings();
    void aDomainGoesOutOnOneLaneOneSearchAtATime();
    void gapShortensToTheFloor();
    void paceBetweenRefusalsIsKept();
    void measuredPaceIsNotRefusedAgain_data();
    void measuredPaceIsNotRefusedAgain();
    void refusedLaneRestsAndAsksNothing();
    void restsDoubleWhileRefused();
    void refusedSearchGoesToAnotherLane();
    void searchIsAskedThreeTimesAtMost();
    void brokenLaneIsSkippedAndTriedLater();
    void everyLaneRestingThenTheWaitEnds();
    void stopHandsBackWhatWasNotSent();
    void whoseFailureItIs_data();
    void whoseFailureItIs();
    void everyLaneBrokenEndsTheWait();
    void wakingNeverLengthensTheWait_data();
    void wakingNeverLengthensTheWait();
    void laneDrivenElsewhereAsksNothing();
    void laneTakenUpKeepsItsRest();
    void noDomainForNowIsAskedForAgain();
};

void TestLaneScheduler::proxySettings_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("problem"); // a part of it; empty: accepted
    QTest::newRow("none") << ""
                          << "";
    QTest::newRow("http") << "http://10.0.0.1:8080"
                          << "";
    QTest::newRow("https with a user") << "https://u:p%40ss@proxy.example.com:443"
                                       << "";
    QTest::newRow("socks5 and socks5h, lines and spaces")
        << "socks5://1.2.3.4:1080\n  socks5h://5.6.7.8:1080 http://[::1]:3128"
        << "";
    QTest::newRow("no scheme") << "10.0.0.1:8080"
                               << "开头";
    QTest::newRow("ftp") << "ftp://10.0.0.1:21"
                         << "不支持 ftp";
    QTest::newRow("no host") << "http://:8080"
                             << "主机";
    QTest::newRow("port 0") << "http://10.0.0.1:0"
                            << "端口";
    QTest::newRow("port too big") << "http://10.0.0.1:70000"
                                  << "端口应为 1 到 65535";
    QTest::newRow("a path") << "http://10.0.0.1:8080/x"
                            << "路径";
    QTest::newRow("a query") << "http://10.0.0.1:8080?a=1"
                             << "?";
    QTest::newRow("not ASCII") << "http://代理.example:8080"
                               << "ASCII";
    QTest::newRow("twice") << "http://a.example:1 http://a.example:1"
                           << "不止一次";
}

void TestLaneScheduler::proxySettings()
{
    QFETCH(QString, value);
    QFETCH(QString, problem);
    const QString found = settings::problem(QStringLiteral("proxies"), value);
    if (problem.isEmpty())
        QVERIFY2(found.isEmpty(), qPrintable(found));
    else
        QVERIFY2(found.contains(problem), qPrintable(found));
}

void TestLaneScheduler::noLaneIsRefused()
{
    QVERIFY(settings::combinationProblem({{"direct", "no"}}).contains(QStringLiteral("代理")));
    QVERIFY(settings::combinationProblem({{"direct", "no"}, {"proxies", " \n "}}).size() > 0);
    QVERIFY(settings::combinationProblem({{"direct", "no"}, {"proxies", "http://a.example:1"}})
                .isEmpty());
    QVERIFY(settings::combinationProblem({}).isEmpty());
    QVERIFY(!settings::problem("direct", "maybe").isEmpty());
    QVERIFY(!settings::problem("cooldown", "0").isEmpty());
    QVERIFY(!settings::problem("cooldown", "14401").isEmpty());
    QVERIFY(settings::problem("cooldown", "14400").isEmpty());
}

void TestLaneScheduler::lanesFromSettings()
{
    const ClientSettings s = settings::fromValues(
        {{"proxies", "http://a.example:1\nsocks5h://b.example:2"}, {"cooldown", "30"}});
    QCOMPARE(s.lanes(), (QStringList{"", "http://a.example:1", "socks5h://b.example:2"}));
    QCOMPARE(s.cooldownSeconds, 30);
    const ClientSettings proxiesOnly =
        settings::fromValues({{"proxies", "http://a.example:1"}, {"direct", "no"}});
    QCOMPARE(proxiesOnly.lanes(), QStringList{"http://a.example:1"});
    // The delay box's seven searches spread over delay + 1 s; a scale
    // shortens every time alike.
    QCOMPARE(LanePacing::from(2, 600).floorGap, 3000 / 7);
    QCOMPARE(LanePacing::from(2, 600).cooldown, 600000);
    QCOMPARE(LanePacing::from(2, 600, 0.01).cooldown, 6000);
    QCOMPARE(LanePacing::from(2, 600, 0.01).maxCooldown, 144000);
}

void TestLaneScheduler::aDomainGoesOutOnOneLaneOneSearchAtATime()
{
    Launcher launcher{2};
    LaneScheduler lanes({"", "http://p.example:1"}, pacing(), std::ref(launcher));
    const auto first = lanes.next(0);
    const auto second = lanes.next(0);
    QVERIFY(first && second);
    QVERIFY(first->lane != second->lane);
    QVERIFY(first->search.launch != second->search.launch);
    QVERIFY(!lanes.next(0)); // each lane has one search out
    QCOMPARE(lanes.searchesOut(), 2);
    // Each domain's seven searches stay on the lane that took it.
    QList<LaneScheduler::Send> sent{*first, *second};
    qint64 now = 0;
    while (sent.size() < 14) {
        for (const LaneScheduler::Send &s : sent.mid(sent.size() - lanes.searchesOut()))
            QVERIFY(lanes.answered(s.lane, s.search, AnswerOutcome::Current, now));
        now += 100;
        while (const auto s = lanes.next(now))
            sent << *s;
    }
    for (const LaneScheduler::Send &s : sent)
        QCOMPARE(s.lane, s.search.launch == first->search.launch ? first->lane : second->lane);
    QVERIFY(!lanes.next(now + 1000));
}

void TestLaneScheduler::gapShortensToTheFloor()
{
    Launcher launcher{100};
    LanePacing p = pacing();
    LaneScheduler lanes({""}, p, std::ref(launcher));
    qint64 now = 0;
    auto s = lanes.next(now);
    QVERIFY(lanes.answered(s->lane, s->search, AnswerOutcome::Blocked, now) == false);
    QCOMPARE(lanes.lanes()[0].gap, 200); // back with a longer gap
    now = 1000;
    qint64 lastSent = -1;
    for (int i = 0; i < 200; ++i) {
        s = lanes.next(now);
        QVERIFY(s);
        if (lastSent >= 0)
            QVERIFY(now - lastSent >= p.floorGap);
        lastSent = now;
        lanes.answered(s->lane, s->search, AnswerOutcome::Current, now + 5);
        now = *lanes.nextDue(now + 5);
    }
    // Slowly: a gap shorter than before, never below the floor.
    QCOMPARE(lanes.lanes()[0].gap, p.floorGap);
}

// Refused again after a rest: the answers that came through since the
// first refusal measure how fast the budget grows. The lane comes back a
// tenth slower than that pace, and answers never shorten its gap below
// it, counted with one answer fewer (a part of one may have been left at
// either refusal).
void TestLaneScheduler::paceBetweenRefusalsIsKept()
{
    Launcher launcher{100};
    LanePacing p = pacing();
    p.cooldown = 4000;
    LaneScheduler lanes({""}, p, std::ref(launcher));
    qint64 now = 0;
    auto s = lanes.next(now);
    lanes.answered(s->lane, s->search, AnswerOutcome::Blocked, now);
    // Back at 4000 with a gap of 200: ten answers come through by 6000,
    // then the eleventh search is refused.
    now = 4000;
    for (int i = 0; i < 10; ++i) {
        s = lanes.next(now);
        QVERIFY(s);
        lanes.answered(s->lane, s->search, AnswerOutcome::Current, now);
        now = *lanes.nextDue(now);
    }
    s = lanes.next(now);
    QVERIFY(s);
    lanes.answered(s->lane, s->search, AnswerOutcome::Blocked, now);
    // 10 answers in `now` ms since the first refusal.
    const qint64 pace = now / 10;
    QCOMPARE(lanes.lanes()[0].gap, pace + pace / 10);
    const qint64 kept = now / 9;
    now += 4000;
    for (int i = 0; i < 100; ++i) {
        s = lanes.next(now);
        QVERIFY(s);
        lanes.answered(s->lane, s->search, AnswerOutcome::Current, now);
        now = *lanes.nextDue(now);
    }
    QCOMPARE(lanes.lanes()[0].gap, kept);
}

void TestLaneScheduler::measuredPaceIsNotRefusedAgain_data()
{
    QTest::addColumn<int>("burst");
    QTest::addColumn<double>("perSecond");
    QTest::newRow("8, then 0.4 a second") << 8 << 0.4;
    QTest::newRow("15, then 1 a second") << 15 << 1.0;
    QTest::newRow("10, then 0.5 a second") << 10 << 0.5;
    QTest::newRow("3, then 0.13 a second") << 3 << 0.13;
    QTest::newRow("30, then 2.7 a second") << 30 << 2.7;
}

// An engine's budget for an address: a burst, then a steady rate, and each
// search while it refuses starts its refusal again. Answers take their
// time, never the same. Two refusals tell the lane the rate; it is not
// refused again however long the batch.
void TestLaneScheduler::measuredPaceIsNotRefusedAgain()
{
    QFETCH(int, burst);
    QFETCH(double, perSecond);
    LanePacing p = pacing();
    p.cooldown = 10000;
    p.maxCooldown = 80000;
    Launcher launcher{60};
    LaneScheduler lanes({""}, p, std::ref(launcher));
    double tokens = burst;
    qint64 filled = 0, refusingUntil = -1, now = 0;
    int refusals = 0, answered = 0;
    while (answered < 400) {
        const std::optional<LaneScheduler::Send> s = lanes.next(now);
        QVERIFY(s);
        tokens = qMin(double(burst), tokens + perSecond * double(now - filled) / 1000);
        filled = now;
        const bool refused = now < refusingUntil || tokens < 1;
        if (refused) {
            ++refusals;
            refusingUntil = now + p.cooldown;
        } else {
            tokens -= 1;
            ++answered;
        }
        now += 40 + (answered * 37 + refusals * 11) % 160;
        lanes.answered(s->lane, s->search,
                       refused ? AnswerOutcome::Blocked : AnswerOutcome::Current, now);
        const std::optional<qint64> due = lanes.nextDue(now);
        QVERIFY(due);
        now = *due;
    }
    QVERIFY2(refusals <= 2, qPrintable(QString::number(refusals)));
}

void TestLaneScheduler::refusedLaneRestsAndAsksNothing()
{
    Launcher launcher{3};
    LaneScheduler lanes({""}, pacing(), std::ref(launcher));
    const auto s = lanes.next(0);
    QVERIFY(!lanes.answered(s->lane, s->search, AnswerOutcome::Blocked, 50));
    QCOMPARE(lanes.lanes()[0].state, LaneScheduler::State::Cooling);
    for (qint64 t = 50; t < 1050; t += 10)
        QVERIFY2(!lanes.next(t), qPrintable(QString::number(t)));
    QCOMPARE(*lanes.nextDue(60), 1050);
    const auto again = lanes.next(1050);
    QVERIFY(again);
    // The rest of the domain first, then the refused search once more.
    QCOMPARE(again->search.launch, s->search.launch);
}

void TestLaneScheduler::restsDoubleWhileRefused()
{
    Launcher launcher{3};
    LanePacing p = pacing();
    LaneScheduler lanes({""}, p, std::ref(launcher));
    qint64 now = 0;
    QList<qint64> rests;
    for (int i = 0; i < 4; ++i) {
        const auto s = lanes.next(now);
        QVERIFY(s);
        lanes.answered(s->lane, s->search, AnswerOutcome::Blocked, now);
        rests << lanes.lanes()[0].until - now;
        now = lanes.lanes()[0].until;
    }
    QCOMPARE(rests, (QList<qint64>{1000, 2000, 4000, 5000})); // up to the most
    // An answer that comes through ends the doubling.
    auto s = lanes.next(now);
    lanes.answered(s->lane, s->search, AnswerOutcome::Current, now);
    now = *lanes.nextDue(now);
    s = lanes.next(now);
    lanes.answered(s->lane, s->search, AnswerOutcome::Blocked, now);
    QCOMPARE(lanes.lanes()[0].until - now, 1000);
}

void TestLaneScheduler::refusedSearchGoesToAnotherLane()
{
    Launcher launcher{1};
    LaneScheduler lanes({"", "http://p.example:1"}, pacing(), std::ref(launcher));
    const auto first = lanes.next(0);
    QVERIFY(first);
    QVERIFY(!lanes.next(0)); // one domain: the other lane has nothing yet
    QVERIFY(!lanes.answered(first->lane, first->search, AnswerOutcome::Blocked, 10));
    // The other lane takes the refused search and the rest of the domain.
    QList<int> kinds;
    qint64 now = 10;
    while (kinds.size() < 7) {
        const auto s = lanes.next(now);
        QVERIFY(s);
        QVERIFY(s->lane != first->lane);
        kinds << s->search.kind;
        QVERIFY(lanes.answered(s->lane, s->search, AnswerOutcome::Current, now + 1));
        now = *lanes.nextDue(now + 1);
    }
    std::sort(kinds.begin(), kinds.end());
    QCOMPARE(kinds, (QList<int>{0, 1, 2, 3, 4, 5, 6}));
    QVERIFY(!lanes.nextDue(now));
}

void TestLaneScheduler::searchIsAskedThreeTimesAtMost()
{
    Launcher launcher{1};
    LaneScheduler lanes({""}, pacing(), std::ref(launcher));
    qint64 now = 0;
    int finals = 0;
    int asked = 0;
    while (finals < 7) {
        const auto s = lanes.next(now);
        QVERIFY(s);
        asked += s->search.kind == 0;
        // The first search always fails; the others come through.
        const AnswerOutcome o = s->search.kind == 0 ? AnswerOutcome::Failed : AnswerOutcome::None;
        finals += lanes.answered(s->lane, s->search, o, now);
        now = lanes.nextDue(now).value_or(now + 1);
    }
    QCOMPARE(asked, 3);
}

void TestLaneScheduler::brokenLaneIsSkippedAndTriedLater()
{
    Launcher launcher{50};
    LaneScheduler lanes({"http://broken.example:1", ""}, pacing(), std::ref(launcher));
    qint64 now = 0;
    QList<qint64> triedBroken;
    while (now < 9000) {
        while (const auto s = lanes.next(now)) {
            const bool broken = s->lane == 0;
            if (broken)
                triedBroken << now;
            lanes.answered(s->lane, s->search,
                           broken ? AnswerOutcome::Failed : AnswerOutcome::Current, now + 1);
        }
        now += 10;
    }
    // Three failures in a row break it; after the break (2 s) one search
    // tries it, and its failure breaks it again for twice as long.
    QVERIFY2(triedBroken.size() == 5, qPrintable(QString::number(triedBroken.size())));
    QVERIFY(triedBroken[3] >= triedBroken[2] + 2000);
    QVERIFY(triedBroken[4] >= triedBroken[3] + 4000);
    QCOMPARE(lanes.lanes()[0].state, LaneScheduler::State::Broken);
    // The direct lane went on meanwhile.
    QVERIFY(launcher.launched > 10);
}

void TestLaneScheduler::everyLaneRestingThenTheWaitEnds()
{
    Launcher launcher{5};
    LaneScheduler lanes({"", "http://p.example:1"}, pacing(), std::ref(launcher));
    auto a = lanes.next(0), b = lanes.next(0);
    lanes.answered(a->lane, a->search, AnswerOutcome::Blocked, 10);
    QVERIFY(!lanes.allResting(10)); // the other lane is out
    lanes.answered(b->lane, b->search, AnswerOutcome::Blocked, 20);
    QVERIFY(lanes.allResting(20));
    QCOMPARE(lanes.resting(20), 2);
    QCOMPARE(lanes.restsEnd(), 1010);
    QVERIFY(lanes.estimate(20, 10) >= 990);
    QVERIFY(!lanes.next(500));
    // "继续": the rests end at once.
    lanes.wakeAll(500);
    QVERIFY(!lanes.allResting(500));
    QVERIFY(lanes.next(500));
    // Or by themselves.
    LaneScheduler other({""}, pacing(), Launcher{2});
    auto c = other.next(0);
    other.answered(c->lane, c->search, AnswerOutcome::Blocked, 0);
    QVERIFY(other.allResting(999));
    QVERIFY(!other.allResting(1000));
    QVERIFY(other.next(1000));
}

void TestLaneScheduler::stopHandsBackWhatWasNotSent()
{
    Launcher launcher{5};
    LaneScheduler lanes({""}, pacing(), std::ref(launcher));
    const auto s = lanes.next(0);
    const std::vector<LaneScheduler::Search> unsent = lanes.stop();
    QCOMPARE(int(unsent.size()), 6); // the domain's other searches
    // The one out is final whatever it gets; nothing more is launched.
    QVERIFY(lanes.answered(s->lane, s->search, AnswerOutcome::Blocked, 10));
    QVERIFY(!lanes.next(5000));
    QCOMPARE(launcher.launched, 1);
}

void TestLaneScheduler::whoseFailureItIs_data()
{
    QTest::addColumn<FetchFault>("fault");
    QTest::addColumn<bool>("breaks");
    QTest::newRow("no connection") << FetchFault::Connect << true;
    QTest::newRow("TLS") << FetchFault::Tls << true;
    QTest::newRow("proxy refuses the tunnel") << FetchFault::Proxy << true;
    QTest::newRow("not told") << FetchFault::None << true;
    QTest::newRow("an answer too large or sent away") << FetchFault::Answer << false;
}

// The lane's own failures break it and are kept to be told; an answer the
// engine gave but that could not be used fails its search, not the lane.
void TestLaneScheduler::whoseFailureItIs()
{
    QFETCH(FetchFault, fault);
    QFETCH(bool, breaks);
    Launcher launcher{3};
    LaneScheduler lanes({"http://p.example:1"}, pacing(), std::ref(launcher));
    qint64 now = 0;
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            now = *lanes.nextDue(now);
        const auto s = lanes.next(now);
        QVERIFY(s);
        QVERIFY(!lanes.answered(s->lane, s->search, AnswerOutcome::Failed, now, fault, "why"));
    }
    const LaneScheduler::Status status = lanes.status(now).at(0);
    QCOMPARE(status.state, breaks ? LaneScheduler::State::Broken : LaneScheduler::State::Ready);
    QCOMPARE(lanes.allBroken(now), breaks);
    QCOMPARE(status.failure, breaks ? QStringLiteral("why") : QString());
    if (breaks) {
        QCOMPARE(status.fault, fault);
        QCOMPARE(status.restLeft, 2000);
    }
    QCOMPARE(lanes.refusedSearches(), 0);
}

// Waiting helps a lane the engine refuses, never one that cannot reach it:
// the run is told when every lane is broken, not when one still cools.
void TestLaneScheduler::everyLaneBrokenEndsTheWait()
{
    Launcher launcher{5};
    LaneScheduler lanes({"", "http://p.example:1"}, pacing(), std::ref(launcher));
    qint64 now = 0;
    // The proxy fails thrice while the direct lane is refused once.
    auto d = lanes.next(now), p = lanes.next(now);
    QCOMPARE(p->lane, 1);
    lanes.answered(d->lane, d->search, AnswerOutcome::Blocked, now);
    for (int i = 0; i < 3; ++i) {
        lanes.answered(p->lane, p->search, AnswerOutcome::Failed, now, FetchFault::Connect,
                       "Connection refused");
        now += 100;
        p = lanes.next(now);
        if (i < 2)
            QCOMPARE(p->lane, 1);
    }
    QVERIFY(!p); // both rest
    QVERIFY(lanes.allResting(now));
    QVERIFY(!lanes.allBroken(now));
    QCOMPARE(lanes.refusedSearches(), 1);
    const std::vector<LaneScheduler::Status> status = lanes.status(now);
    QCOMPARE(status[0].state, LaneScheduler::State::Cooling);
    QCOMPARE(status[0].refusals, 1);
    QCOMPARE(status[0].restLeft, 1000 - now);
    QCOMPARE(status[1].state, LaneScheduler::State::Broken);
    QCOMPARE(status[1].failure, QStringLiteral("Connection refused"));
    // The direct lane comes back and cannot connect either.
    now = 1000;
    for (int i = 0; i < 3; ++i) {
        d = lanes.next(now);
        QVERIFY(d);
        QCOMPARE(d->lane, 0);
        lanes.answered(d->lane, d->search, AnswerOutcome::Failed, now, FetchFault::Tls, "bad");
        if (i < 2)
            now = *lanes.nextDue(now);
    }
    QVERIFY(lanes.allBroken(now));
}

void TestLaneScheduler::wakingNeverLengthensTheWait_data()
{
    QTest::addColumn<AnswerOutcome>("again"); // the answer after waking
    QTest::addColumn<qint64>("answeredAt");
    QTest::addColumn<qint64>("until"); // the rest it comes to
    QTest::addColumn<LaneScheduler::State>("state");
    using State = LaneScheduler::State;
    // Refused at 0: cooling until 1000. "继续" at 300.
    QTest::newRow("refused again within the rest: the same rest")
        << AnswerOutcome::Blocked << qint64(310) << qint64(1000) << State::Cooling;
    QTest::newRow("failing within the rest: the same rest, not a break")
        << AnswerOutcome::Failed << qint64(310) << qint64(1000) << State::Cooling;
    QTest::newRow("refused after the rest would have ended: doubled, as without waking")
        << AnswerOutcome::Blocked << qint64(1100) << qint64(1100 + 2000) << State::Cooling;
}

void TestLaneScheduler::wakingNeverLengthensTheWait()
{
    QFETCH(AnswerOutcome, again);
    QFETCH(qint64, answeredAt);
    QFETCH(qint64, until);
    QFETCH(LaneScheduler::State, state);
    Launcher launcher{3};
    LaneScheduler lanes({""}, pacing(), std::ref(launcher));
    auto s = lanes.next(0);
    lanes.answered(s->lane, s->search, AnswerOutcome::Blocked, 0);
    const qint64 gap = lanes.lanes()[0].gap;
    QCOMPARE(lanes.lanes()[0].until, 1000);
    lanes.wakeAll(300);
    s = lanes.next(300);
    QVERIFY(s);
    lanes.answered(s->lane, s->search, again, answeredAt, FetchFault::Connect, "reset");
    QCOMPARE(lanes.lanes()[0].until, until);
    QCOMPARE(lanes.lanes()[0].state, state);
    QVERIFY(!lanes.allBroken(answeredAt));
    if (answeredAt < 1000)
        QCOMPARE(lanes.lanes()[0].gap, gap);
    QCOMPARE(lanes.refusedSearches(), again == AnswerOutcome::Blocked ? 2 : 1);
}

void TestLaneScheduler::laneDrivenElsewhereAsksNothing()
{
    Launcher launcher{2};
    LaneScheduler lanes({"", "http://10.0.0.1:8080"}, pacing(), std::ref(launcher));
    lanes.setHeld(1, false, 0);
    const auto first = lanes.next(0);
    QVERIFY(first);
    QCOMPARE(first->lane, 0);
    QVERIFY(!lanes.next(0)); // the proxy takes no domain while another worker drives it
    QVERIFY(lanes.status(0)[1].elsewhere);
    QVERIFY(!lanes.status(0)[0].elsewhere);
    // Its lane resting is every lane this run drives resting.
    QVERIFY(!lanes.answered(0, first->search, AnswerOutcome::Blocked, 10));
    QVERIFY(lanes.allResting(20));
    QCOMPARE(lanes.resting(20), 1);

    // Given up halfway through a domain: the rest of it goes to the lanes
    // still driven here, none of it to the one given up.
    Launcher more{1};
    LaneScheduler two({"", "http://10.0.0.1:8080"}, pacing(), std::ref(more));
    two.setHeld(0, false, 0);
    const auto s = two.next(0);
    QCOMPARE(s->lane, 1);
    QVERIFY(two.answered(1, s->search, AnswerOutcome::Current, 10));
    two.setHeld(1, false, 10);
    two.setHeld(0, true, 10);
    QCOMPARE(two.waitingSearches(), 6);
    for (qint64 t = 10; two.waitingSearches() > 0; t += 100) {
        const auto n = two.next(t);
        QVERIFY(n);
        QCOMPARE(n->lane, 0);
        QCOMPARE(n->search.launch, s->search.launch);
        two.answered(0, n->search, AnswerOutcome::Current, t);
    }
    // No lane driven here at all: not resting nor broken, only waiting.
    two.setHeld(0, false, 1000);
    QVERIFY(!two.allResting(1000));
    QVERIFY(!two.allBroken(1000));
}

void TestLaneScheduler::laneTakenUpKeepsItsRest()
{
    Launcher launcher{3};
    LaneScheduler lanes({"http://10.0.0.1:8080"}, pacing(), std::ref(launcher));
    lanes.setHeld(0, false, 0);
    // Another worker was refused on it twice; 700 ms of its rest are left.
    lanes.setHeld(0, true, 100, 700, 2);
    QCOMPARE(lanes.lanes()[0].state, LaneScheduler::State::Cooling);
    QVERIFY(!lanes.next(799));
    QCOMPARE(*lanes.nextDue(100), 800);
    const auto s = lanes.next(800);
    QVERIFY(s);
    // Refused once more here: the rest goes on doubling from where it was.
    QVERIFY(!lanes.answered(0, s->search, AnswerOutcome::Blocked, 810));
    QCOMPARE(lanes.lanes()[0].until - 810, 4000);
    QCOMPARE(lanes.status(810)[0].refusals, 3);
}

// A shared batch has no domain free for now (other workers hold the rest):
// the lanes ask again a second later, until one comes back or the batch
// says it is done.
void TestLaneScheduler::noDomainForNowIsAskedForAgain()
{
    QList<int> answers{LaneScheduler::NotNow, 1, LaneScheduler::NotNow, 0};
    int asked = 0;
    LaneScheduler lanes({""}, pacing(), [&] {
        ++asked;
        return answers.isEmpty() ? 0 : answers.takeFirst();
    });
    QVERIFY(!lanes.next(0));
    QCOMPARE(asked, 1);
    QVERIFY(!lanes.next(500)); // not asked again before its second is over
    QCOMPARE(asked, 1);
    QCOMPARE(*lanes.nextDue(500), LaneScheduler::AskAgainMs);
    auto s = lanes.next(LaneScheduler::AskAgainMs);
    QVERIFY(s);
    QCOMPARE(s->search.launch, 1);
    qint64 now = LaneScheduler::AskAgainMs;
    for (int i = 0; i < 7; ++i) {
        QVERIFY(lanes.answered(0, s->search, AnswerOutcome::Current, now));
        now = *lanes.nextDue(now);
        s = lanes.next(now);
        if (i < 6)
            QVERIFY(s);
    }
    QVERIFY(!s); // none free: asked, and told to wait
    QCOMPARE(asked, 3);
    const std::optional<qint64> again = lanes.nextDue(now);
    QVERIFY(again);
    QVERIFY(!lanes.next(*again)); // the batch is done
    QCOMPARE(asked, 4);
    QVERIFY(!lanes.nextDue(*again)); // nothing waits on time any more
}

QTEST_GUILESS_MAIN(TestLaneScheduler)
#include "tst_lanescheduler.moc"
