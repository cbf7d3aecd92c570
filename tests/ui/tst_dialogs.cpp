// The domain list dialog and the settings dialog: what they show, what they
// save, and that a save waits off the window.
#include "support/WindowFixture.h"

#include "app/TeamStoreChoice.h"
#include "query/ClientSettings.h"
#include "query/Codec.h"
#include "store/file/SqlDatabase.h"
#include "store/team/PgConnection.h"
#include "store/team/PgPassFile.h"
#include "support/DomainInputs.h"
#include "support/SecretAddresses.h"
#include "support/StoreHolder.h"

#include <QFile>
#include <QInputDialog>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolTip>

#include <csignal>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Runs `act` on the settings dialog once it is open (by its shortcut), and
// closes it if `act` left it open.
void withSettingsDialog(MainWindow &form, const std::function<void(SettingsDialog &)> &act)
{
    bool acted = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        SettingsDialog *dialog = controls(form).settingsDialog();
        if (acted || !dialog || !dialog->isVisible() || dialog->loading())
            return;
        acted = true;
        act(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start();
    // The offscreen platform leaves a closed dialog active.
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keySequence(&form, QKeySequence(QStringLiteral("Ctrl+,")));
    QTRY_VERIFY_WITH_TIMEOUT(acted, 5000);
}

class TestDialogs : public QObject
{
    Q_OBJECT
private slots:
    // A dialog closed with edits not saved asks first; unless a test says
    // otherwise, the edits are dropped.
    void init()
    {
        m_previousSink =
            toolkit::setQuestionSink([](const QString &, const QStringList &) { return 1; });
    }
    void cleanup() { toolkit::setQuestionSink(m_previousSink); }
    void settingsDialog_data();
    void settingsDialog();
    void settingsDialogLanes();
    void settingsDialogFieldsNeverOverlap();
    void settingsDialogSecrets_data();
    void settingsDialogSecrets();
    void settingsDialogAsksBeforeDropping_data();
    void settingsDialogAsksBeforeDropping();
    void noticeStripShowsTextAsItIs_data();
    void noticeStripShowsTextAsItIs();
    void dialogShowAndCancel();
    void dialogUnsavedEdits_data();
    void dialogUnsavedEdits();
    void dialogImportsFile_data();
    void dialogImportsFile();
    void dialogSave_data();
    void dialogSave();
    void dialogCleansDomains_data();
    void dialogCleansDomains();
    void dialogSaveFailureKeepsList();
    void dialogSaveOverAListChangedMeanwhile();
    void dialogSaveWaitsOffTheWindow_data();
    void dialogSaveWaitsOffTheWindow();
    void teamStoreRefusedWithoutItsPassword_data();
    void teamStoreRefusedWithoutItsPassword();
    void teamStoreChosenWithoutItsPassword_data();
    void teamStoreChosenWithoutItsPassword();
    void teamStoreRememberedWithAPasswordIsMovedOut();
    void nextWindowInheritsNoHandles();

private:
    toolkit::QuestionSink m_previousSink;
};

void TestDialogs::settingsDialog_data()
{
    QTest::addColumn<QString>("client"); // the choice made
    QTest::addColumn<QString>("agent");  // typed
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("problem"); // shown beside the agent
    QTest::newRow("classic") << "classic"
                             << "" << true << "";
    QTest::newRow("own agent") << "today"
                               << "Mozilla/5.0 (X11; Linux) Firefox/140.0" << true << "";
    QTest::newRow("agent with a line break") << "classic"
                                             << "Mozilla/5.0\nX-Evil: 1" << false << "ASCII";
    QTest::newRow("agent in Chinese") << "today"
                                      << "浏览器" << false << "ASCII";
}

// The dialog writes to the store what the command line lists, and refuses a
// bad value in place, changing nothing.
void TestDialogs::settingsDialog()
{
    QFETCH(QString, client);
    QFETCH(QString, agent);
    QFETCH(bool, saved);
    QFETCH(QString, problem);
    WindowFixture w;
    QVERIFY(w.create());
    w.form->show();
    withSettingsDialog(*w.form, [&](SettingsDialog &d) {
        // A new store asks as today's client.
        auto *box = qobject_cast<QComboBox *>(d.field("client"));
        auto *edit = qobject_cast<QLineEdit *>(d.field("agent"));
        QVERIFY(box && edit);
        QCOMPARE(box->currentData().toString(), QStringLiteral("today"));
        QCOMPARE(edit->text(), QString::fromLatin1(ClientSettings::DefaultAgent));
        box->setCurrentIndex(box->findData(client));
        edit->setText(agent);
        QCOMPARE(d.save(), saved);
        QCOMPARE(d.isVisible(), !saved);
        QCOMPARE(d.problemLabel("agent")->isVisibleTo(&d), !problem.isEmpty());
        QVERIFY(d.problemLabel("agent")->text().contains(problem));
    });
    QHash<QString, QString> expected;
    if (saved && client != u"today")
        expected.insert("client", client);
    if (saved && !agent.isEmpty())
        expected.insert("agent", agent);
    QCOMPARE(w.program->store().settings(), expected);
    // Opened again, it shows what the store holds.
    withSettingsDialog(*w.form, [&](SettingsDialog &d) {
        QCOMPARE(qobject_cast<QComboBox *>(d.field("client"))->currentData().toString(),
                 saved ? client : QStringLiteral("today"));
    });
}

// The lanes' settings in the dialog: a bad proxy, and no lane at all, are
// refused in place; proxies are kept one a line.
void TestDialogs::settingsDialogLanes()
{
    WindowFixture w;
    QVERIFY(w.create());
    w.form->show();
    withSettingsDialog(*w.form, [&](SettingsDialog &d) {
        auto *proxies = qobject_cast<QPlainTextEdit *>(d.field("proxies"));
        auto *direct = qobject_cast<QComboBox *>(d.field("direct"));
        auto *cooldown = qobject_cast<QLineEdit *>(d.field("cooldown"));
        QVERIFY(proxies && direct && cooldown);
        QCOMPARE(cooldown->text(), QStringLiteral("600"));
        proxies->setPlainText("10.0.0.1:8080");
        QVERIFY(!d.save());
        QVERIFY(d.problemLabel("proxies")->text().contains("http://"));
        proxies->clear();
        direct->setCurrentIndex(direct->findData("no"));
        QVERIFY(!d.save());
        QVERIFY(d.problemLabel("direct")->isVisibleTo(&d));
        proxies->setPlainText("http://10.0.0.1:8080   socks5h://10.0.0.2:1080\n");
        cooldown->setText("120");
        QVERIFY(d.save());
    });
    const QHash<QString, QString> stored = w.program->store().settings();
    QCOMPARE(stored.value("proxies"),
             QStringLiteral("http://10.0.0.1:8080\nsocks5h://10.0.0.2:1080"));
    QCOMPARE(stored.value("direct"), QStringLiteral("no"));
    QCOMPARE(stored.value("cooldown"), QStringLiteral("120"));
    QVERIFY(w.messages.isEmpty());
}

// Keys and passwords are shown as ****, and kept unless a new one is typed;
// a value another program stored that fails its check is told in place.
void TestDialogs::settingsDialogSecrets_data()
{
    QTest::addColumn<QString>("name");  // the field edited; empty: none
    QTest::addColumn<QString>("typed"); // what it holds then
    QTest::addColumn<QString>("kept");  // what the store holds after saving; empty: unset
    const QString wecom = "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=k-4711";
    QTest::newRow("nothing retyped") << ""
                                     << ""
                                     << "";
    QTest::newRow("a new signing key") << "notify.dingtalk.secret"
                                       << "SECnew"
                                       << "SECnew";
    QTest::newRow("a new push token") << "push.baidu.token"
                                      << "tokNew"
                                      << "tokNew";
    QTest::newRow("signing key emptied") << "notify.dingtalk.secret"
                                         << ""
                                         << "";
    QTest::newRow("address edited around its key")
        << "notify.wecom"
        << "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?debug=1&key=****"
        << "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?debug=1&key=k-4711";
}

void TestDialogs::settingsDialogSecrets()
{
    QFETCH(QString, name);
    QFETCH(QString, typed);
    QFETCH(QString, kept);
    WindowFixture w;
    QVERIFY(w.create());
    const QHash<QString, QString> stored{
        {"notify.wecom", "https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=k-4711"},
        {"notify.dingtalk.secret", "SECs-4711"},
        {"push.baidu.token", "tok4711"},
        {"proxies", "socks5h://u:x-4711@10.0.0.2:1080"},
        // Written by another program, past the checks.
        {"notify.mail.from", "a@example.com\r\nBcc:x@example.org"}};
    for (auto it = stored.begin(); it != stored.end(); ++it)
        w.program->store().setSetting(it.key(), it.value());
    w.form->show();
    withSettingsDialog(*w.form, [&](SettingsDialog &d) {
        const auto text = [&d](const char *field) {
            if (auto *list = qobject_cast<QPlainTextEdit *>(d.field(field)))
                return list->toPlainText();
            return qobject_cast<QLineEdit *>(d.field(field))->text();
        };
        QCOMPARE(text("notify.wecom"),
                 QStringLiteral("https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=****"));
        QCOMPARE(text("notify.dingtalk.secret"), QStringLiteral("****"));
        QCOMPARE(text("push.baidu.token"), QStringLiteral("****"));
        QCOMPARE(text("proxies"), QStringLiteral("socks5h://u:****@10.0.0.2:1080"));
        QLabel *told = d.problemLabel("notify.mail.from");
        QVERIFY(told->isVisibleTo(&d));
        QVERIFY2(told->text().contains(QStringLiteral("未生效")) &&
                     told->text().contains(QStringLiteral("控制字符")),
                 qPrintable(told->text()));
        QVERIFY(!d.save()); // not until it is corrected
        qobject_cast<QLineEdit *>(d.field("notify.mail.from"))->setText("a@example.com");
        // A key is typed over its ****, as a user does; the rest set.
        auto *edit = qobject_cast<QLineEdit *>(d.field(name));
        if (edit && settings::secret(name) && !typed.isEmpty())
            QTest::keyClicks(edit, typed);
        else if (edit)
            edit->setText(typed);
        QVERIFY(d.save());
    });
    const QHash<QString, QString> after = w.program->store().settings();
    QCOMPARE(after.value("notify.mail.from"), QStringLiteral("a@example.com"));
    for (const QString setting :
         {"notify.wecom", "notify.dingtalk.secret", "push.baidu.token", "proxies"})
        QCOMPARE(after.value(setting), setting == name ? kept : stored.value(setting));
}

// Closing the settings with edits not saved asks: save them, drop them, or
// stay.
void TestDialogs::settingsDialogAsksBeforeDropping_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("cooldown"); // stored afterwards; empty: unset
    QTest::newRow("save") << 0 << false << "120";
    QTest::newRow("drop") << 1 << false << "";
    QTest::newRow("stay") << 2 << true << "";
}

void TestDialogs::settingsDialogAsksBeforeDropping()
{
    QFETCH(int, choice);
    QFETCH(bool, open);
    QFETCH(QString, cooldown);
    WindowFixture w;
    QVERIFY(w.create());
    w.form->show();
    QStringList asked;
    withSettingsDialog(*w.form, [&](SettingsDialog &d) {
        const auto previous =
            toolkit::setQuestionSink([&](const QString &text, const QStringList &) {
                asked << text;
                return choice;
            });
        qobject_cast<QLineEdit *>(d.field("cooldown"))->setText("120");
        d.reject();
        toolkit::setQuestionSink(previous);
        QCOMPARE(d.isVisible(), open);
    });
    QCOMPARE(asked, QStringList{QStringLiteral("设置有未保存的修改。")});
    QCOMPARE(w.program->store().settings().value("cooldown"), cooldown);
    // Nothing changed: it closes without a question.
    asked.clear();
    withSettingsDialog(*w.form, [&](SettingsDialog &d) {
        const auto previous =
            toolkit::setQuestionSink([&](const QString &text, const QStringList &) {
                asked << text;
                return 2;
            });
        d.reject();
        toolkit::setQuestionSink(previous);
        QVERIFY(!d.isVisible());
    });
    QVERIFY(asked.isEmpty());
}

// The strip tells names another program stored and what servers answered:
// shown as the text they are, never as markup of the window's.
void TestDialogs::noticeStripShowsTextAsItIs_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("a name with a heading")
        << QStringLiteral("今天 1 条提醒：<h1>a.com</h1> 总收录下降");
    QTest::newRow("an answer with a link") << QStringLiteral(
        "本次发送：Webhook：未能发送（<a href=\"http://127.0.0.1/\">重新授权</a>）");
}

void TestDialogs::noticeStripShowsTextAsItIs()
{
    QFETCH(QString, text);
    NoticeStrip strip;
    strip.addLine(text, true);
    auto *label = strip.findChild<QLabel *>();
    QVERIFY(label);
    label->setSelection(0, int(text.size()));
    QCOMPARE(label->selectedText(), text);
    // The tooltip, read as QToolTip reads it.
    const QString tip = label->toolTip();
    QTextDocument told;
    if (Qt::mightBeRichText(tip))
        told.setHtml(tip);
    else
        told.setPlainText(tip);
    QCOMPARE(told.toPlainText(), text);
}

void TestDialogs::dialogShowAndCancel()
{
    WindowFixture w(fillThree);
    QVERIFY(w.create());
    DomainListDialog &d = *w.ui().domainListDialog();
    QCOMPARE(d.windowTitle(), QStringLiteral("编辑待查询域名列表"));
    QCOMPARE(controls(d).lineRuleLabel()->text(),
             QStringLiteral("每行只能填写一个域名，WWW和不带WWW的查询结果不同。"));
    QCOMPARE(controls(d).slashRuleLabel()->text(),
             QStringLiteral("请不要填写\"http://\",\"\\\",\"/\""));
    d.show();
    QCOMPARE(controls(d).domainListEdit()->toPlainText(), QStringLiteral("a.com\nb.com\nc.com"));
    QCOMPARE(d.findChild<QLabel *>("lineCount")->text(), QStringLiteral("共 3 行"));
    controls(d).domainListEdit()->setPlainText("x.com");
    QCOMPARE(d.findChild<QLabel *>("lineCount")->text(), QStringLiteral("共 1 行"));
    d.close(); // edits dropped
    QCOMPARE(w.ui().domainBox()->count(), 3);
    d.show(); // each showing starts from the box again
    QCOMPARE(controls(d).domainListEdit()->toPlainText(), QStringLiteral("a.com\nb.com\nc.com"));
    d.close();
    QCOMPARE(w.program->store().domains(), (QStringList{"a.com", "b.com", "c.com"}));
}

// Closing with edits not saved asks: save them, drop them, or stay.
void TestDialogs::dialogUnsavedEdits_data()
{
    QTest::addColumn<int>("choice");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QStringList>("stored");
    QTest::newRow("save") << 0 << false << QStringList{"x.com"};
    QTest::newRow("drop") << 1 << false << QStringList{"a.com", "b.com", "c.com"};
    QTest::newRow("stay") << 2 << true << QStringList{"a.com", "b.com", "c.com"};
}

void TestDialogs::dialogUnsavedEdits()
{
    QFETCH(int, choice);
    QFETCH(bool, open);
    QFETCH(QStringList, stored);
    WindowFixture w(fillThree);
    QVERIFY(w.create());
    DomainListDialog &d = *w.ui().domainListDialog();
    QStringList asked;
    const auto previous = toolkit::setQuestionSink([&](const QString &text, const QStringList &) {
        asked << text;
        return choice;
    });
    d.show();
    d.reject(); // nothing changed: closes without a question
    QVERIFY(!d.isVisible());
    d.show();
    controls(d).domainListEdit()->setPlainText("x.com");
    d.findChild<QPushButton *>("cancelButton")->click();
    toolkit::setQuestionSink(previous);
    QCOMPARE(asked, QStringList{QStringLiteral("域名列表有未保存的修改。")});
    QCOMPARE(d.isVisible(), open);
    QCOMPARE(w.program->store().domains(), stored);
    d.hide();
}

// A file's lines come below the editor's, UTF-8 or GBK, and are cleaned
// on saving like typed ones.
void TestDialogs::dialogImportsFile_data()
{
    QTest::addColumn<QByteArray>("content");
    const QString text = QStringLiteral("# 我的站点\nhttp://Shop.Example.net/x\nnew.com,\n");
    QTest::newRow("utf-8 with mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("gbk") << codec::toCp936(text);
}

void TestDialogs::dialogImportsFile()
{
    QFETCH(QByteArray, content);
    WindowFixture w(fillThree);
    QVERIFY(w.create());
    DomainListDialog &d = *w.ui().domainListDialog();
    d.show();
    QTemporaryDir dir;
    QFile file(dir.filePath("list.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    file.close();
    QVERIFY(d.importFile(file.fileName()));
    QCOMPARE(d.lines(), (QStringList{"a.com", "b.com", "c.com", QStringLiteral("# 我的站点"),
                                     "http://Shop.Example.net/x", "new.com,"}));
    QCOMPARE(d.findChild<QLabel *>("lineCount")->text(), QStringLiteral("共 6 行"));
    controls(d).saveButton()->click();
    QCOMPARE(w.program->store().domains(),
             (QStringList{"a.com", "b.com", "c.com", "shop.example.net", "new.com"}));
    QCOMPARE(w.messages.size(), 1);
    QVERIFY(w.messages[0].startsWith(QStringLiteral("已整理 2 行，忽略 1 行")));
    // A file that cannot be read is told, and the editor keeps its lines.
    d.show();
    QVERIFY(!d.importFile(dir.filePath("missing.txt")));
    QCOMPARE(w.messages.size(), 2);
    QVERIFY(w.messages[1].startsWith(QStringLiteral("无法读取")));
    QCOMPARE(d.lines().size(), 5);
    d.hide();
}

void TestDialogs::dialogSave_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("said"); // after the save
    QTest::newRow("reordered") << "c.com\na.com\n" << QStringList{"c.com", "a.com"} << QString();
    QTest::newRow("duplicate lines")
        << "x.com\ny.com\nX.COM\nx.com" << QStringList{"x.com", "y.com"}
        << QStringLiteral("已整理 0 行，忽略 2 行：第 3 行：与 x.com 重复；第 4 行：与 x.com 重复");
    QTest::newRow("empty") << "" << QStringList{} << QString();
    QTest::newRow("blank line left out")
        << "a.com\n\nhttp://B.com/" << QStringList{"a.com", "b.com"}
        << QStringLiteral("已整理 1 行，忽略 1 行：第 2 行：空行；第 3 行：http://B.com/ → b.com");
}

void TestDialogs::dialogSave()
{
    QFETCH(QString, text);
    QFETCH(QStringList, stored);
    QFETCH(QString, said);
    WindowFixture w(fillThree);
    QVERIFY(w.create());
    DomainListDialog &d = *w.ui().domainListDialog();
    d.show();
    controls(d).domainListEdit()->setPlainText(text);
    controls(d).saveButton()->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QStringList items;
    for (int i = 0; i < w.ui().domainBox()->count(); ++i)
        items << w.ui().domainBox()->itemText(i);
    QCOMPARE(items, stored);
    QCOMPARE(w.program->store().domains(), stored);
    QCOMPARE(w.messages, said.isEmpty() ? QStringList() : QStringList{said});
}

// Every input of the shared table, saved alone from the dialog; a line
// that is no domain keeps the dialog open and the list as it was.
void TestDialogs::dialogCleansDomains_data()
{
    domaininputs::addRows();
}

void TestDialogs::dialogCleansDomains()
{
    QFETCH(QString, input);
    QFETCH(QString, status);
    QFETCH(QString, cleaned);
    WindowFixture w(fillThree);
    QVERIFY(w.create());
    DomainListDialog &d = *w.ui().domainListDialog();
    d.show();
    controls(d).domainListEdit()->setPlainText(input);
    controls(d).saveButton()->click();
    const QStringList before{"a.com", "b.com", "c.com"};
    if (status == u"refused") {
        QVERIFY(d.isVisible());
        QCOMPARE(w.program->store().domains(), before);
        QCOMPARE(w.messages.size(), 1);
        QVERIFY2(w.messages[0].contains(QStringLiteral("不是域名")), qPrintable(w.messages[0]));
        d.close(); // the edits are dropped
        QVERIFY(!d.isVisible());
        return;
    }
    QVERIFY(!d.isVisible());
    QCOMPARE(w.program->store().domains(),
             cleaned.isEmpty() ? QStringList() : QStringList{cleaned});
    QCOMPARE(w.messages.isEmpty(), status == u"kept");
}

void TestDialogs::dialogSaveFailureKeepsList()
{
    WindowFixture w(fillThree);
    {
        // The engine refuses one domain: the save fails after the old list
        // was deleted and the first line added.
        SqlDatabase db(w.files.path());
        db.setKey(FileStore::password());
        db.execute("create trigger refuse before insert on domain when new.domain = 'bad.com'"
                   " begin select raise(abort, 'refused by the engine'); end;");
    }
    QVERIFY(w.create());
    DomainListDialog &d = *w.ui().domainListDialog();
    d.show();
    controls(d).domainListEdit()->setPlainText("new.com\nbad.com\nother.com");
    controls(d).saveButton()->click();
    QCOMPARE(w.messages, QStringList{"refused by the engine"});
    QVERIFY(d.isVisible()); // the dialog stays open
    QCOMPARE(w.ui().domainBox()->count(), 3);
    QCOMPARE(w.program->store().domains(), (QStringList{"a.com", "b.com", "c.com"}));
    d.close();
}

// Someone else saves the list while the dialog is open (another window,
// another machine on a team store): the later save changes nothing, says
// so and shows the list as it now is; saved again from there, it goes in.
void TestDialogs::dialogSaveOverAListChangedMeanwhile()
{
    WindowFixture w(fillThree);
    QVERIFY(w.create());
    DomainListDialog &d = *w.ui().domainListDialog();
    d.show();
    FileStore(w.files.path()).replaceDomains({"a.com", "z.com"});
    controls(d).domainListEdit()->setPlainText("a.com\nb.com\nc.com\nmine.com");
    controls(d).saveButton()->click();
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages[0].contains(QStringLiteral("已被其他人修改")), qPrintable(w.messages[0]));
    QVERIFY(d.isVisible());
    QCOMPARE(controls(d).domainListEdit()->toPlainText(), QStringLiteral("a.com\nz.com"));
    QCOMPARE(w.program->store().domains(), (QStringList{"a.com", "z.com"}));
    QCOMPARE(w.ui().domainBox()->count(), 2);
    controls(d).domainListEdit()->setPlainText("a.com\nz.com\nmine.com");
    controls(d).saveButton()->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(w.program->store().domains(), (QStringList{"a.com", "z.com", "mine.com"}));
}

void TestDialogs::dialogSaveWaitsOffTheWindow_data()
{
    QTest::addColumn<bool>("settings");
    QTest::newRow("domain list") << false;
    QTest::newRow("settings") << true;
}

// A save that waits on a store another program holds, past the busy
// timeout, keeps the dialog waiting and the window's event loop answering;
// it fails as a whole and is told, and the same save goes in once the store
// is free.
void TestDialogs::dialogSaveWaitsOffTheWindow()
{
    QFETCH(bool, settings);
    WindowFixture w(fillThree);
    QVERIFY(w.create());
    w.form->show();
    // The window's event loop is watched while the save waits, from the
    // click on.
    LoopWatch watch;
    const auto watched = [&](const std::function<void()> &act) {
        watch.start();
        act();
        watch.stop();
    };
    const auto save = [&](bool expectSaved) {
        if (!settings) {
            DomainListDialog &d = *w.ui().domainListDialog();
            d.show();
            controls(d).domainListEdit()->setPlainText("new.com\nother.com");
            watched([&] { controls(d).saveButton()->click(); });
            QCOMPARE(d.isVisible(), !expectSaved);
            d.close();
            return;
        }
        withSettingsDialog(*w.form, [&](SettingsDialog &d) {
            auto *box = qobject_cast<QComboBox *>(d.field("client"));
            box->setCurrentIndex(box->findData("classic"));
            watched([&] { QCOMPARE(d.save(), expectSaved); });
            QCOMPARE(d.isVisible(), !expectSaved);
        });
    };

    StoreHeldElsewhere holder(w.files.path(),
                              std::chrono::milliseconds(SqlDatabase::BusyTimeoutMs + 1500));
    save(false);
    holder.release();
    // Waiting on the store would show as a gap of the busy timeout (5 s);
    // the scheduling of a shared machine alone gives gaps of up to about
    // 100 ms.
    QVERIFY2(watch.longestGap() < 400, qPrintable(QString::number(watch.longestGap())));
    QCOMPARE(w.messages.size(), 1);
    QVERIFY2(w.messages[0].contains("locked"), qPrintable(w.messages[0]));
    QCOMPARE(w.ui().domainBox()->count(), 3);
    QCOMPARE(w.program->store().domains(), (QStringList{"a.com", "b.com", "c.com"}));
    QCOMPARE(w.program->store().settings(), (QHash<QString, QString>{}));

    save(true);
    QCOMPARE(w.messages.size(), 1);
    if (settings) {
        QCOMPARE(w.program->store().settings().value("client"), QStringLiteral("classic"));
    } else {
        QCOMPARE(w.ui().domainBox()->count(), 2);
        QCOMPARE(w.program->store().domains(), (QStringList{"new.com", "other.com"}));
    }
}

// Every field and its explanation in a place of its own, on every page: a
// wrapped explanation squeezed into too short a page would cover the field
// below it.
void TestDialogs::settingsDialogFieldsNeverOverlap()
{
    WindowFixture w;
    QVERIFY(w.create());
    w.form->show();
    withSettingsDialog(*w.form, [&](SettingsDialog &d) {
        auto *pages = d.findChild<QTabWidget *>("pages");
        QVERIFY(pages);
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            QCoreApplication::processEvents();
            QWidget *page = pages->widget(i);
            QList<QWidget *> parts;
            for (QWidget *child : page->findChildren<QWidget *>()) {
                const bool shown =
                    qobject_cast<QLabel *>(child) || qobject_cast<QLineEdit *>(child) ||
                    qobject_cast<QComboBox *>(child) || qobject_cast<QPlainTextEdit *>(child);
                if (shown && child->isVisible())
                    parts << child;
            }
            QVERIFY(parts.size() > 4);
            for (int a = 0; a < parts.size(); ++a) {
                const QRect ra(parts[a]->mapTo(page, QPoint(0, 0)), parts[a]->size());
                for (int b = a + 1; b < parts.size(); ++b) {
                    const QRect rb(parts[b]->mapTo(page, QPoint(0, 0)), parts[b]->size());
                    QVERIFY2(!ra.intersects(rb),
                             qPrintable(pages->tabText(i) + ": " + parts[a]->objectName() + " / " +
                                        parts[b]->objectName() + " " +
                                        (qobject_cast<QLabel *>(parts[a])
                                             ? qobject_cast<QLabel *>(parts[a])->text()
                                             : QString())));
                }
            }
        }
    });
}

void TestDialogs::teamStoreRefusedWithoutItsPassword_data()
{
    secretaddresses::rows();
}

// The message box of a team store that does not open names it without its
// password.
void TestDialogs::teamStoreRefusedWithoutItsPassword()
{
    QFETCH(QString, address);
    const QTemporaryDir noServer;
    ProgramWindow w;
    QVERIFY(!w.open(address.arg(noServer.path())));
    const QString told = w.messages.join(u'\n');
    QVERIFY2(told.contains(QStringLiteral("无法打开团队数据库")), qPrintable(told));
    QVERIFY2(!told.contains(QLatin1String(secretaddresses::Secret)), qPrintable(told));
    QVERIFY2(!told.contains(QLatin1String("WRONG")), qPrintable(told));
}

void TestDialogs::teamStoreChosenWithoutItsPassword_data()
{
    secretaddresses::rows();
}

// A team store chosen in the window: the settings keep its address without
// the password, the new window is given no password on its command line or
// in its environment, and the password waits in libpq's password file,
// the owner's alone.
void TestDialogs::teamStoreChosenWithoutItsPassword()
{
    QFETCH(QString, address);
    const QTemporaryDir dir;
    address = address.arg(dir.path());
    const QString passwords = dir.filePath(QStringLiteral("pgpass"));
    qputenv("PGPASSFILE", QFile::encodeName(passwords));
    const auto unsetPasswordFile = qScopeGuard([] { qunsetenv("PGPASSFILE"); });
    ProgramWindow w;
    QStringList started;
    const teamstorechoice::Starter previous =
        teamstorechoice::setStarter([&started](const QString &, const QStringList &arguments,
                                               const QProcessEnvironment &environment) {
            started = arguments;
            started << environment.value(QStringLiteral("PGPASSWORD"));
            return true;
        });
    const auto restore = qScopeGuard([&previous] { teamstorechoice::setStarter(previous); });
    QTimer::singleShot(0, [&address] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->setTextValue(address);
        dialog->accept();
    });
    QWidget parent;
    const bool chosen = teamstorechoice::choose(&parent, QString());
    // One that reads starts the new window; one that does not is refused.
    QCOMPARE(chosen, PgConnection::reads(address));
    const QString told = w.messages.join(u'\n') + started.join(u' ');
    QVERIFY2(!told.contains(QLatin1String(secretaddresses::Secret)), qPrintable(told));
    QVERIFY2(!told.contains(QLatin1String("WRONG")), qPrintable(told));
    if (chosen)
        QCOMPARE(started.mid(0, 2),
                 (QStringList{QStringLiteral("--store"), PgConnection::withoutPassword(address)}));
    QSettings settings(QStringLiteral("Talvexa"), QStringLiteral("window"));
    settings.sync();
    QFile kept(settings.fileName());
    if (kept.open(QIODevice::ReadOnly)) {
        const QByteArray text = kept.readAll();
        QVERIFY2(!text.contains(secretaddresses::Secret), text.constData());
        QVERIFY2(!text.contains("WRONG"), text.constData());
    }
    QCOMPARE(teamstorechoice::remembered(),
             chosen ? PgConnection::withoutPassword(address) : QString());
    // The password, where there is one, is libpq's to find.
    if (chosen && !PgConnection::passwordOf(address).isEmpty()) {
        const QString path = pgpassfile::pathFor(address);
        QVERIFY(path == passwords || path.startsWith(dir.path()));
        QCOMPARE(QFile::permissions(path) & 0x0FFF, QFile::ReadUser | QFile::WriteUser);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // As libpq reads a field: ':' and '\' escaped.
        QString field = PgConnection::passwordOf(address);
        field.replace(u'\\', QStringLiteral("\\\\")).replace(u':', QStringLiteral("\\:"));
        QVERIFY(file.readAll().contains(":" + field.toUtf8() + "\n"));
    }
}

// An address an earlier version remembered with its password: read once,
// its password goes to the password file and the settings keep the
// address alone.
void TestDialogs::teamStoreRememberedWithAPasswordIsMovedOut()
{
    const QTemporaryDir dir;
    const QString passwords = dir.filePath(QStringLiteral("pgpass"));
    qputenv("PGPASSFILE", QFile::encodeName(passwords));
    const auto unsetPasswordFile = qScopeGuard([] { qunsetenv("PGPASSFILE"); });
    ProgramWindow w;
    const QString address = QStringLiteral("postgresql://u:S3cr-old@h/db");
    QSettings(QStringLiteral("Talvexa"), QStringLiteral("window"))
        .setValue(QStringLiteral("teamStore"), address);
    QCOMPARE(teamstorechoice::remembered(), QStringLiteral("postgresql://u@h/db"));
    QSettings settings(QStringLiteral("Talvexa"), QStringLiteral("window"));
    settings.sync();
    QFile kept(settings.fileName());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    const QByteArray text = kept.readAll();
    QVERIFY2(!text.contains(secretaddresses::Secret), text.constData());
    QFile file(passwords);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("h:*:db:u:S3cr-old\n"));
}

// "打开团队数据库…" starts the window anew on the store chosen, and this one
// ends. The banner's browser helpers end when their sockets to this program
// close: the new window must hold none of them, or they live on as long as
// it does.
void TestDialogs::nextWindowInheritsNoHandles()
{
    int ends[2];
    // Open as the browser engine leaves its helpers' sockets: inherited by
    // whatever is started.
    QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    qint64 next = 0;
    QVERIFY(teamstorechoice::startWindow(QStringLiteral("/bin/sleep"), {QStringLiteral("30")},
                                         QProcessEnvironment::systemEnvironment(), &next));
    QVERIFY(next > 0);
    // This program ends: the helper's side hears so at once.
    ::close(ends[0]);
    pollfd helper{ends[1], POLLIN, 0};
    const int heard = ::poll(&helper, 1, 5000);
    char byte = 0;
    const bool ended = heard == 1 && ::read(ends[1], &byte, 1) == 0;
    ::close(ends[1]);
    ::kill(pid_t(next), SIGTERM);
    QVERIFY2(ended, "the new window holds the helper's socket");
}

TALVEXA_WINDOW_TEST_MAIN(TestDialogs)

#include "tst_dialogs.moc"
