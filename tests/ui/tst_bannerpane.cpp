// The banner band: flush in its place, a banner and nothing more, and
// nothing else affected when it fails.
#include "support/WindowFixture.h"

#include "ui/BannerPage.h"

#include <QWebEnginePage>

namespace {

// Reads a value out of the banner's top-level page.
QString pageValue(BannerPane *pane, const QString &script)
{
    QString value;
    bool done = false;
    pane->page()->runJavaScript(script, [&](const QVariant &v) {
        value = v.toString();
        done = true;
    });
    QDeadlineTimer deadline(10000);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done ? value : QStringLiteral("(no answer)");
}

} // namespace

class TestBannerPane : public QObject
{
    Q_OBJECT
private slots:
    void bannerSitsFlush();
    void bannerStaysABanner();
    void bannerGuardRefusesLocalAddresses_data();
    void bannerGuardRefusesLocalAddresses();
    void bannerFailureAffectsNothing();
};

void TestBannerPane::bannerSitsFlush()
{
    // A page with a margin, a border and more than 72 pixels of content,
    // which later puts its margin back and adds a frame: the frame's load
    // applies the adjustments again.
    const QByteArray page =
        "<html><head><style>body{margin:12px;border:3px solid red}</style></head>"
        "<body><div style='height:400px'>banner</div>"
        "<iframe src='/frame1.html' width=50 height=20></iframe>"
        "<script>setTimeout(function(){ document.body.style.margin='20px';"
        " var f=document.createElement('iframe'); f.src='/frame2.html';"
        " document.body.appendChild(f); }, 300);</script></body></html>";
    LoopbackServer server([&](LoopbackServer::Connection &c) {
        if (c.request().requestLine.startsWith("GET /softad/Shoulu.html?baidu "))
            c.respond(page, "200 OK", "Content-Type: text/html\r\n");
        else
            c.respond("<html><body>frame</body></html>", "200 OK", "Content-Type: text/html\r\n");
    });
    const QUrl bannerUrl = QUrl("http://" + server.address() + "/softad/Shoulu.html?baidu");
    WindowFixture w;
    QVERIFY(w.create(bannerUrl));
    MainWindow &form = *w.form;
    form.show();
    auto frame2Requested = [&] {
        for (const auto &r : server.requests()) {
            if (r.requestLine.contains("/frame2.html"))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(frame2Requested(), 15000);
    QTRY_COMPARE_WITH_TIMEOUT(pageValue(controls(form).bannerView(), "document.body.style.margin"),
                              QStringLiteral("0px"), 10000);
    QCOMPARE(pageValue(controls(form).bannerView(), "document.body.getAttribute('scroll')"),
             QStringLiteral("no"));
    QCOMPARE(pageValue(controls(form).bannerView(), "document.body.style.borderWidth"),
             QStringLiteral("0px"));
    QCOMPARE(pageValue(controls(form).bannerView(), "document.documentElement.style.overflow"),
             QStringLiteral("hidden"));
    QCOMPARE(controls(form).bannerView()->height(), 72);
}

void TestBannerPane::bannerStaysABanner()
{
    // A service on this machine that the banner must not reach.
    LoopbackServer local([](LoopbackServer::Connection &c) { c.respond("secret"); });
    const QByteArray localUrl = "http://localhost:" + QByteArray::number(local.port());
    const QByteArray dotted = "http://localhost.:" + QByteArray::number(local.port());
    const QByteArray page = "<html><head><link rel=\"preconnect\" href=\"" + dotted +
                            "\"><link rel=\"dns-prefetch\" href=\"" + dotted +
                            "\"></head><body>banner<img src=\"" + dotted +
                            "/dot.png\"><script>"
                            "fetch('" +
                            localUrl +
                            "/ping').catch(function(){});"
                            "var i = new Image(); i.src = '" +
                            localUrl +
                            "/img';"
                            "setTimeout(function(){ window.open('http://away.example/new');"
                            " location.href = 'http://away.example/moved'; }, 300);"
                            "</script></body></html>";
    LoopbackServer server([&](LoopbackServer::Connection &c) {
        c.respond(page, "200 OK", "Content-Type: text/html\r\n");
    });
    const QUrl bannerUrl = QUrl("http://" + server.address() + "/softad/Shoulu.html?baidu");
    WindowFixture w;
    QVERIFY(w.create(bannerUrl));
    MainWindow &form = *w.form;
    QList<QUrl> opened;
    controls(form).bannerView()->bannerPage()->setOpener(
        [&opened](const QUrl &url) { opened << url; });
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(opened.contains(QUrl("http://away.example/moved")), 15000);
    QTest::qWait(500);
    QCOMPARE(controls(form).bannerView()->url(), bannerUrl); // still the banner
    QCOMPARE(pageValue(controls(form).bannerView(), "document.body.firstChild.textContent"),
             QStringLiteral("banner"));
    QCOMPARE(local.connections(), 0);
    const QWidgetList windows = QApplication::topLevelWidgets();
    // No browser window of its own came up.
    QVERIFY(std::none_of(windows.begin(), windows.end(), [](QWidget *window) {
        return window->isVisible() && qobject_cast<QWebEngineView *>(window);
    }));
}

void TestBannerPane::bannerGuardRefusesLocalAddresses_data()
{
    QTest::addColumn<QString>("allowed"); // the banner's host
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("refused");
    const QString site = QStringLiteral("www.orvane.example");
    QTest::newRow("banner host") << site << "http://www.orvane.example/softad/x.html" << false;
    QTest::newRow("banner host, https, capitals, dot")
        << site << "https://WWW.Orvane.Example./a.png" << false;
    QTest::newRow("under the banner's domain")
        << site << "https://cdn.orvane.example/a.js" << false;
    QTest::newRow("the banner's domain") << site << "http://orvane.example/" << false;
    QTest::newRow("second-level suffix") << "www.orvane.com.cn"
                                         << "http://img.orvane.com.cn/a.png" << false;
    QTest::newRow("another owner under the suffix") << "www.orvane.com.cn"
                                                    << "http://evil.com.cn/a.png" << true;
    QTest::newRow("look-alike") << site << "http://evilorvane.example/" << true;
    QTest::newRow("another public host") << site << "https://www.example.com/a.png" << true;
    QTest::newRow("localhost.") << site << "http://localhost.:7071/" << true;
    QTest::newRow("foo.localhost.") << site << "http://foo.localhost.:7071/" << true;
    QTest::newRow("hosts-file name") << site << "http://nas.lan/admin" << true;
    QTest::newRow("loopback") << site << "http://127.0.0.1:8080/x" << true;
    QTest::newRow("ipv6 loopback") << site << "http://[::1]:8080/" << true;
    QTest::newRow("hex loopback") << site << "http://0x7f.1/" << true;
    QTest::newRow("unspecified") << site << "http://0.0.0.0:9000/" << true;
    QTest::newRow("private address") << site << "http://192.168.1.1/router" << true;
    QTest::newRow("public address") << site << "http://93.184.216.34/" << true;
    QTest::newRow("another scheme") << site << "ftp://www.orvane.example/x" << true;
    QTest::newRow("local file") << site << "file:///etc/passwd" << true;
    QTest::newRow("inline image") << site << "data:image/png;base64,AAAA" << false;
    QTest::newRow("banner at an address") << "127.0.0.1"
                                          << "http://127.0.0.1:8080/x" << false;
    QTest::newRow("nothing under an address") << "127.0.0.1"
                                              << "http://0.1/x" << true;
}

void TestBannerPane::bannerGuardRefusesLocalAddresses()
{
    QFETCH(QString, allowed);
    QFETCH(QString, url);
    QFETCH(bool, refused);
    BannerRequestGuard guard;
    guard.setAllowedHost(allowed);
    QCOMPARE(guard.refuses(QUrl(url)), refused);
}

void TestBannerPane::bannerFailureAffectsNothing()
{
    const QUrl bannerUrl = QUrl("http://127.0.0.1:" + QString::number(closedPort()) + "/x");
    WindowFixture w;
    QVERIFY(w.create(bannerUrl));
    MainWindow &form = *w.form;
    const QStringList &messages = w.messages;
    bool finished = false;
    connect(controls(form).bannerView(), &QWebEngineView::loadFinished,
            [&](bool) { finished = true; });
    QTRY_VERIFY_WITH_TIMEOUT(finished, 15000);
    QTest::qWait(200);
    QVERIFY(messages.isEmpty());
    w.showOverview(); // the window works as before
    // The band shuts, rather than show the browser's error page, and the
    // list takes its room; the strip still has its place when it speaks.
    QVERIFY(!controls(form).bannerView()->isVisibleTo(&form));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QTRY_COMPARE(controls(form).resultsView()->height(),
                 255 - 24 + BannerPane::Height); // less the heading
    controls(form).noticeStrip()->showNotice(QStringLiteral("说明"));
    QVERIFY(controls(form).bannerView()->isVisible());
    QTRY_COMPARE(controls(form).noticeStrip()->geometry(), controls(form).bannerView()->geometry());
    controls(form).noticeStrip()->hide();
    QVERIFY(!controls(form).bannerView()->isVisible());
}

TALVEXA_WINDOW_TEST_MAIN(TestBannerPane)

#include "tst_bannerpane.moc"
