// Page coverage in the window: the overview's and the history's column, the
// chart's line, and a domain's page list with its filter, copy, CSV and
// push.
#include "support/WindowFixture.h"

#include "core/PagePusher.h"
#include "core/StoreReader.h"
#include "fetch/CurlGlobal.h"
#include "store/PageRecord.h"
#include "support/PushReceiver.h"
#include "ui/PageListDialog.h"

#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QThread>

namespace {

const QDate Day1(2026, 12, 1);
const QDate Day2(2026, 12, 2);

QString page(const QString &domain, int i)
{
    return QStringLiteral("https://%1/p%2").arg(domain).arg(i);
}

// `known` pages of the domain found on `day`, the first `indexed` of them
// checked and indexed that day.
void addPages(Store &s, const QString &domain, const QDate &day, int known, int indexed)
{
    QStringList addresses;
    for (int i = 0; i < known; ++i)
        addresses << page(domain, i);
    s.mergePages(domain, addresses, day, 50000);
    for (int i = 0; i < indexed; ++i)
        s.recordPageCheck(domain, addresses[i], QDateTime(day, QTime(10, 0)), PageState::Indexed,
                          {});
}

// Two domains with rows on two days; a.com's pages counted on both days
// (1 of 4, then 5 of 8), b.com's never.
void fillCoverage(Store &s)
{
    for (const char *d : {"a.com", "b.com"}) {
        s.addDomain(d);
        addRow(s, sampleRow(d, Day1, 100));
        addRow(s, sampleRow(d, Day2, 120));
    }
    addPages(s, "a.com", Day1, 4, 1);
    addPages(s, "a.com", Day2, 8, 5);
}

// a.com's pages in each state: p0 indexed on day 1, p1 not indexed (pushed
// on day 2), p2 never checked, p3 whose check failed.
void fillStates(Store &s)
{
    s.addDomain("a.com");
    addRow(s, sampleRow("a.com", Day2, 120));
    s.mergePages("a.com", {page("a.com", 0), page("a.com", 1), page("a.com", 2), page("a.com", 3)},
                 Day1, 50000);
    const QDateTime at(Day2, QTime(9, 30));
    s.recordPageCheck("a.com", page("a.com", 0), QDateTime(Day1, QTime(9, 0)), PageState::Indexed,
                      {});
    s.recordPageCheck("a.com", page("a.com", 1), at, PageState::NotIndexed, {});
    s.recordPageCheck("a.com", page("a.com", 3), at, PageState::Failed,
                      QStringLiteral("被要求验证"));
    s.recordPushes("a.com",
                   {PagePush{page("a.com", 1), at.addSecs(60), QStringLiteral("accepted")}});
}

int columnOf(const QAbstractItemModel &list, const QString &caption)
{
    for (int c = 0; c < list.columnCount(); ++c) {
        if (list.headerData(c, Qt::Horizontal).toString() == caption)
            return c;
    }
    return -1;
}

int rowOf(const WindowFixture &w, const QString &domain)
{
    const QAbstractItemModel *list = w.ui().resultsView()->model();
    for (int r = 0; r < list->rowCount(); ++r) {
        if (w.cell(r, ResultsModel::Domain) == domain)
            return r;
    }
    return -1;
}

// The dialog's pages read.
void waitForList(PageListDialog &dialog)
{
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 10000);
}

} // namespace

class TestPageList : public QObject
{
    Q_OBJECT
private slots:
    void coverageColumnInOverview();
    void coverageColumnInHistoryAndChart();
    void noPagesNoColumn_data();
    void noPagesNoColumn();
    void listFilterAndCopy();
    void droppedPageSaysWhen();
    void savedCsv();
    void gonePagesApartFromTheCounts();
    void pushNeedsToken();
    void pushOffTheWindowThread();
    void pushThroughTheInterface();
    void addressesShownInTheirOwnLetters();

private:
    CurlGlobal m_curl;
};

void TestPageList::coverageColumnInOverview()
{
    WindowFixture w(fillCoverage);
    QVERIFY(w.create());
    w.showOverview();
    const QAbstractItemModel *list = w.ui().resultsView()->model();
    const int column = columnOf(*list, QStringLiteral("页面收录"));
    QCOMPARE(column, list->columnCount() - 1);
    const int a = rowOf(w, "a.com"), b = rowOf(w, "b.com");
    // The newest count, the share in its tooltip; nothing for a domain
    // whose pages were never counted.
    QCOMPARE(w.cell(a, column), QStringLiteral("5/8"));
    QVERIFY(list->index(a, column).data(Qt::ToolTipRole).toString().contains(u"62.5%"));
    QVERIFY(list->index(a, column).data(Qt::ToolTipRole).toString().contains(u"2026-12-02"));
    QCOMPARE(w.cell(b, column), QString());
    QVERIFY(!list->index(b, column).data(Qt::ToolTipRole).isValid());
    // Copied with the other columns.
    w.ui().resultsView()->selectRow(a);
    QTRY_VERIFY(!w.form->historyPending());
    const QStringList lines = w.form->exporter().copyText().split(u'\n');
    QVERIFY(lines[0].endsWith(QStringLiteral("\t页面收录")));
    QVERIFY(lines[1].endsWith(QStringLiteral("\t5/8")));
    // The menu of a row leads to its pages.
    w.form->pagesOfRow(a);
    waitForList(w.form->pageList());
    QCOMPARE(w.form->pageList().domain(), QStringLiteral("a.com"));
    QCOMPARE(w.form->pageList().shownPages().size(), 8);
}

void TestPageList::coverageColumnInHistoryAndChart()
{
    WindowFixture w(fillCoverage);
    QVERIFY(w.create());
    w.showOverview();
    w.form->loadList("a.com");
    QTRY_VERIFY(!w.form->historyPending());
    const QAbstractItemModel *list = w.ui().resultsView()->model();
    const int column = columnOf(*list, QStringLiteral("页面收录"));
    QVERIFY(column > 0);
    // Each day its own count, newest first.
    QCOMPARE(w.cell(0, column), QStringLiteral("5/8"));
    QCOMPARE(w.cell(1, column), QStringLiteral("1/4"));
    QVERIFY(list->index(1, column).data(Qt::ToolTipRole).toString().contains(u"25.0%"));
    QVERIFY(w.ui().pagesButton()->isVisibleTo(w.form.get()));
    // The indexed pages as a line, ticked as the others are.
    QCheckBox *tick = w.ui().figureCheck(TrendChart::PagesLine);
    QVERIFY(tick->isVisibleTo(w.form.get()));
    QCOMPARE(tick->text(), QStringLiteral("页面收录"));
    TrendChart *chart = w.ui().trendChart();
    QVERIFY(!chart->seriesActive(TrendChart::PagesLine));
    tick->click();
    QVERIFY(chart->seriesActive(TrendChart::PagesLine));
    QCOMPARE(chart->points(TrendChart::PagesLine), (QList<QPointF>{{0, 1}, {1, 5}}));
    // b.com's history: rows, but no count.
    w.form->loadList("b.com");
    QTRY_VERIFY(!w.form->historyPending());
    QCOMPARE(w.cell(0, column), QString());
    QVERIFY(chart->points(TrendChart::PagesLine).isEmpty());
}

void TestPageList::noPagesNoColumn_data()
{
    QTest::addColumn<bool>("pagesOn");
    QTest::newRow("never used") << false;
    QTest::newRow("pages yes") << true;
}

void TestPageList::noPagesNoColumn()
{
    QFETCH(bool, pagesOn);
    WindowFixture w([pagesOn](Store &s) {
        s.addDomain("a.com");
        addRow(s, sampleRow("a.com", Day1, 100));
        if (pagesOn)
            s.setSetting(QStringLiteral("pages"), QStringLiteral("yes"));
    });
    QVERIFY(w.create());
    w.showOverview();
    const QAbstractItemModel *list = w.ui().resultsView()->model();
    // A user who never used pages sees the window as it was.
    QCOMPARE(columnOf(*list, QStringLiteral("页面收录")) >= 0, pagesOn);
    QCOMPARE(list->columnCount(), ResultsModel::ColumnCount + (pagesOn ? 1 : 0));
    QCOMPARE(w.ui().figureCheck(TrendChart::PagesLine)->isVisibleTo(w.form.get()), pagesOn);
    w.form->loadList("a.com");
    QTRY_VERIFY(!w.form->historyPending());
    QCOMPARE(w.ui().pagesButton()->isVisibleTo(w.form.get()), pagesOn);
    if (pagesOn)
        QCOMPARE(w.cell(0, list->columnCount() - 1), QString());
}

// p0, indexed on day 1, is not found on day 2: it is counted as dropped
// out, and its state says from when to when it was seen.
void TestPageList::droppedPageSaysWhen()
{
    WindowFixture w([](Store &s) {
        fillStates(s);
        s.recordPageCheck("a.com", page("a.com", 0), QDateTime(Day2, QTime(11, 0)),
                          PageState::NotIndexed, {});
    });
    QVERIFY(w.create());
    w.form->showPages("a.com");
    PageListDialog &dialog = w.form->pageList();
    waitForList(dialog);
    auto *view = controls(dialog).find<QTableView>("pageView");
    QCOMPARE(view->model()->index(0, 1).data().toString(), QStringLiteral("未收录"));
    QCOMPARE(view->model()->index(0, 1).data(Qt::ToolTipRole).toString(),
             QStringLiteral("曾收录（2026-12-01 至 2026-12-01），2026-12-02 检查时已查不到"));
    // p1 was never seen indexed: not counted as dropped.
    QCOMPARE(view->model()->index(1, 1).data(Qt::ToolTipRole).toString(), QString());
    QVERIFY2(
        controls(dialog).find<QLabel>("pageSummary")->text().contains(u"其中 1 个曾收录后掉出"),
        qPrintable(controls(dialog).find<QLabel>("pageSummary")->text()));
}

void TestPageList::listFilterAndCopy()
{
    WindowFixture w(fillStates);
    QVERIFY(w.create());
    w.form->showPages("a.com");
    PageListDialog &dialog = w.form->pageList();
    waitForList(dialog);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("a.com 的页面收录"));
    auto *view = controls(dialog).find<QTableView>("pageView");
    QStringList captions;
    for (int c = 0; c < view->model()->columnCount(); ++c)
        captions << view->model()->headerData(c, Qt::Horizontal).toString();
    QCOMPARE(captions, (QStringList{"网址", "状态", "发现日期", "检查日期", "收录日期", "推送日期",
                                    "在网站地图中"}));
    // In the order found, each with its state and days.
    QCOMPARE(dialog.copyText(),
             QStringLiteral("网址\t状态\t发现日期\t检查日期\t收录日期\t推送日期\t在网站地图中\n"
                            "https://a.com/p0\t已收录\t2026-12-01\t2026-12-01\t2026-12-01\t\t是\n"
                            "https://a.com/p1\t未收录\t2026-12-01\t2026-12-02\t\t2026-12-02\t是\n"
                            "https://a.com/p2\t未检查\t2026-12-01\t\t\t\t是\n"
                            "https://a.com/p3\t未能查询\t2026-12-01\t2026-12-02\t\t\t是\n"));
    QCOMPARE(view->model()->index(3, 1).data(Qt::ToolTipRole).toString(),
             QStringLiteral("被要求验证"));
    // Only the pages not known to be indexed: those never checked and
    // those whose check failed too.
    controls(dialog).find<QCheckBox>("unindexedBox")->click();
    QCOMPARE(view->model()->rowCount(), 3);
    QVERIFY(controls(dialog).find<QLabel>("pageSummary")->text().contains(u"列出 3 个"));
    // The selected rows, as shown.
    view->selectRow(2);
    QCOMPARE(dialog.copyText(),
             QStringLiteral("网址\t状态\t发现日期\t检查日期\t收录日期\t推送日期\t在网站地图中\n"
                            "https://a.com/p3\t未能查询\t2026-12-01\t2026-12-02\t\t\t是\n"));
    QTest::keySequence(view, QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), dialog.copyText());
    controls(dialog).find<QCheckBox>("unindexedBox")->click();
    QCOMPARE(view->model()->rowCount(), 4);
}

void TestPageList::savedCsv()
{
    WindowFixture w(fillStates);
    QVERIFY(w.create());
    w.form->showPages("a.com");
    PageListDialog &dialog = w.form->pageList();
    waitForList(dialog);
    dialog.setUnindexedOnly(true);
    const QString path = w.files.dir.filePath(QStringLiteral("pages.csv"));
    QVERIFY(dialog.saveCsvTo(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("\xEF\xBB\xBF") +
                                 QStringLiteral("网址,状态,发现日期,检查日期,收录日期,推送日期,"
                                                "在网站地图中\r\n"
                                                "https://a.com/p1,未收录,2026-12-01,2026-12-02,,"
                                                "2026-12-02,是\r\n"
                                                "https://a.com/p2,未检查,2026-12-01,,,,是\r\n"
                                                "https://a.com/p3,未能查询,2026-12-01,2026-12-02,,"
                                                ",是\r\n")
                                     .toUtf8());
    QVERIFY(dialog.defaultCsvName().startsWith(QStringLiteral("talvexa-a.com-页面-")));
    // A place that cannot be written is told, not passed over.
    QVERIFY(!dialog.saveCsvTo(w.files.dir.filePath(QStringLiteral("none/pages.csv"))));
    QCOMPARE(w.messages.size(), 1);
}

// p2 (never checked) and p0 (indexed) are no longer in the sitemaps: the
// list counts what the overview counts, shows them after the others, and
// "只看未收录" leaves them out; the file saved is the one the command line
// writes.
void TestPageList::gonePagesApartFromTheCounts()
{
    WindowFixture w([](Store &s) {
        fillStates(s);
        s.mergePages("a.com", {page("a.com", 1), page("a.com", 3), page("a.com", 4)}, Day2, 50000);
        s.recordPageCheck("a.com", page("a.com", 4), QDateTime(Day2, QTime(10, 0)),
                          PageState::Indexed, {});
    });
    QVERIFY(w.create());
    w.showOverview();
    const QAbstractItemModel *list = w.ui().resultsView()->model();
    QCOMPARE(w.cell(rowOf(w, "a.com"), columnOf(*list, QStringLiteral("页面收录"))),
             QStringLiteral("1/3"));
    w.form->showPages("a.com");
    PageListDialog &dialog = w.form->pageList();
    waitForList(dialog);
    auto *summary = controls(dialog).find<QLabel>("pageSummary");
    QCOMPARE(summary->text(),
             QStringLiteral("共 3 个页面，已收录 1 个，未收录 1 个；另有 2 个已从网站地图移除"));
    auto *view = controls(dialog).find<QTableView>("pageView");
    // The address, the state and the last column, whether the sitemaps
    // list the page.
    const int last = view->model()->columnCount() - 1;
    QStringList shown;
    for (int r = 0; r < view->model()->rowCount(); ++r)
        shown << view->model()->index(r, 0).data().toString() + u' ' +
                     view->model()->index(r, 1).data().toString() + u' ' +
                     view->model()->index(r, last).data().toString();
    QCOMPARE(shown,
             (QStringList{"https://a.com/p1 未收录 是", "https://a.com/p3 未能查询 是",
                          "https://a.com/p4 已收录 是", "https://a.com/p0 已从网站地图移除 否",
                          "https://a.com/p2 已从网站地图移除 否"}));
    // What the last check found stays in its tooltip.
    QVERIFY(view->model()->index(3, 1).data(Qt::ToolTipRole).toString().contains(u"已收录"));

    // Every page, then those not known to be indexed: the same bytes as
    // the command line's.
    for (const bool only : {false, true}) {
        dialog.setUnindexedOnly(only);
        const QString path = w.files.dir.filePath(QStringLiteral("pages.csv"));
        QVERIFY(dialog.saveCsvTo(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QStringList arguments{"pages", "--store", w.files.path(), "--domain", "a.com"};
        if (only)
            arguments << QStringLiteral("--unindexed");
        QProcess cli;
        cli.start(QStringLiteral(TALVEXA_CLI), arguments);
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), 0);
        QCOMPARE(file.readAll(), cli.readAllStandardOutput());
    }
    QCOMPARE(view->model()->rowCount(), 2);
    QVERIFY2(summary->text().endsWith(QStringLiteral("（列出 2 个）")),
             qPrintable(summary->text()));
}

void TestPageList::pushNeedsToken()
{
    WindowFixture w(fillStates);
    QVERIFY(w.create());
    w.form->showPages("a.com");
    PageListDialog &dialog = w.form->pageList();
    waitForList(dialog);
    auto *push = controls(dialog).find<QPushButton>("pushButton");
    QCOMPARE(push->text(), QStringLiteral("推送未收录页面"));
    QVERIFY(!push->isEnabled());
    QVERIFY(push->toolTip().contains(u"百度推送密钥"));
    // Set since: the next read offers it.
    w.program->store().setSetting(QStringLiteral("push.baidu.token"), QStringLiteral("abc"));
    dialog.reload();
    waitForList(dialog);
    QVERIFY(push->isEnabled());
}

void TestPageList::pushOffTheWindowThread()
{
    StoreFixture files;
    fillStates(*files.store);
    files.store->setSetting(QStringLiteral("push.baidu.token"), QStringLiteral("abc"));
    files.store.reset();
    QStringList messages;
    toolkit::setMessageSink([&messages](const QString &t) { messages << t; });
    // Stands for the engine's interface: slow, and it records the push.
    QThread *pushedOn = nullptr;
    QString tokenGiven;
    core::StoreReader reader(FileStore::opener(files.path()));
    PageListDialog dialog(
        [&reader](const QString &domain, std::function<void(core::PageRead)> done) {
            reader.readPages(domain, std::move(done));
        },
        [&](const QString &domain, std::function<void(const QString &)> done) {
            reader.ask(
                [&, domain](Store &store) {
                    pushedOn = QThread::currentThread();
                    tokenGiven = core::pushToken(store.settings());
                    QThread::msleep(200);
                    store.recordPushes(domain,
                                       {PagePush{page(domain, 2), QDateTime(Day2, QTime(12, 0)),
                                                 QStringLiteral("accepted")}});
                },
                [done = std::move(done)](const QString &) {
                    done(QStringLiteral("a.com：推送 1 个，接受 1 个"));
                });
        });
    dialog.showDomain("a.com");
    waitForList(dialog);
    auto *push = controls(dialog).find<QPushButton>("pushButton");
    QVERIFY(push->isEnabled());
    push->click();
    // The window answers while the push is out, the button off meanwhile.
    QVERIFY(dialog.busy());
    QVERIFY(!push->isEnabled());
    QVERIFY(controls(dialog).find<QLabel>("pageStatus")->text().contains(u"正在推送"));
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 10000);
    QVERIFY(pushedOn && pushedOn != QThread::currentThread());
    QCOMPARE(tokenGiven, QStringLiteral("abc"));
    QCOMPARE(messages, QStringList{QStringLiteral("a.com：推送 1 个，接受 1 个")});
    // Read again: the push's day shows.
    QCOMPARE(dialog.shownPages().value(2).pushedAt.date(), Day2);
    QVERIFY(push->isEnabled());
    toolkit::setMessageSink({});
}

void TestPageList::pushThroughTheInterface()
{
    PushReceiver receiver("abc", 100);
    QVERIFY(receiver.listening());
    qputenv("http_proxy", receiver.base());
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    WindowFixture w([](Store &s) {
        fillStates(s);
        s.setSetting(QStringLiteral("push.baidu.token"), QStringLiteral("abc"));
    });
    QVERIFY(w.create());
    w.form->showPages("a.com");
    PageListDialog &dialog = w.form->pageList();
    waitForList(dialog);
    controls(dialog).find<QPushButton>("pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 20000);
    qunsetenv("http_proxy");
    // The page found not indexed went, for its site, with the token.
    const QList<PushReceiver::Push> pushes = receiver.pushes();
    QCOMPARE(pushes.size(), 1);
    QCOMPARE(pushes[0].site, QByteArray("https://a.com"));
    QCOMPARE(pushes[0].urls, QStringList{page("a.com", 1)});
    // Told in Chinese, never with the token; the list shows the push.
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages[0].contains(u"a.com"), qPrintable(w.messages[0]));
    QVERIFY(!w.messages[0].contains(u"abc"));
    QCOMPARE(dialog.shownPages().value(1).pushedAt.date(), datetime::now().date());
    QCOMPARE(dialog.shownPages().value(1).pushResult, QStringLiteral("accepted"));
}

// An address a sitemap gave in its encoded form is listed, copied and saved
// as a person reads it, and pushed as it was given.
void TestPageList::addressesShownInTheirOwnLetters()
{
    const QString domain = QStringLiteral("xn--fiq06l2rdsvs.example");
    const QString encoded =
        QStringLiteral("https://xn--fiq06l2rdsvs.example/%E6%96%B0%E9%97%BB/1.html");
    const QString shown = QStringLiteral("https://中文域名.example/新闻/1.html");
    PushReceiver receiver("abc", 100);
    QVERIFY(receiver.listening());
    qputenv("http_proxy", receiver.base());
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");
    WindowFixture w([&](Store &s) {
        s.addDomain(domain);
        s.mergePages(domain, {encoded}, Day1, 50000);
        s.recordPageCheck(domain, encoded, QDateTime(Day1, QTime(9, 0)), PageState::NotIndexed, {});
        s.setSetting(QStringLiteral("push.baidu.token"), QStringLiteral("abc"));
    });
    QVERIFY(w.create());
    w.form->showPages(domain);
    PageListDialog &dialog = w.form->pageList();
    waitForList(dialog);
    auto *view = controls(dialog).find<QTableView>("pageView");
    QCOMPARE(view->model()->index(0, 0).data().toString(), shown);
    QCOMPARE(view->model()->index(0, 0).data(Qt::ToolTipRole).toString(), shown);
    QVERIFY2(dialog.copyText().contains(u'\n' + shown + u'\t'), qPrintable(dialog.copyText()));
    const QString path = w.files.dir.filePath(QStringLiteral("pages.csv"));
    QVERIFY(dialog.saveCsvTo(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("\r\n" + shown.toUtf8() + ','));

    controls(dialog).find<QPushButton>("pushButton")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.busy(), 20000);
    qunsetenv("http_proxy");
    const QList<PushReceiver::Push> pushes = receiver.pushes();
    QCOMPARE(pushes.size(), 1);
    QCOMPARE(pushes[0].urls, QStringList{encoded});
    QCOMPARE(dialog.shownPages().value(0).address, encoded);
}

TALVEXA_WINDOW_TEST_MAIN(TestPageList)
#include "tst_pagelist.moc"
