// The main window's wiring, its views and the handlers the window has
// always had, each a few lines; its controls are built by TForm1Ui, run
// status and export are RunStatus's and ResultsExporter's, remembered state
// is WindowMemory's. Longer than most files here because every view of the
// list (overview, history, chart, filter, banner band) is switched here.
#include "TForm1.h"

#include "TForm1Ui.h"
#include "WindowMemory.h"

#include "OverviewLoader.h"
#include "Program.h"
#include "alerts/DesktopNotifier.h"
#include "query/DateTime.h"
#include "query/QueryRunner.h"
#include "store/CarriedFigures.h"
#include "store/DomainTidy.h"
#include "store/PendingJournal.h"
#include "store/ResultStore.h"
#include "store/RetryChoice.h"
#include "store/StoreWriter.h"
#include "ui/BannerPane.h"
#include "ui/DelaySpinBox.h"
#include "ui/DomainBox.h"
#include "ui/NoticeStrip.h"
#include "ui/ResultsExporter.h"
#include "ui/ResultsModel.h"
#include "ui/RunStatus.h"
#include "ui/SettingsDialog.h"
#include "ui/TForm2.h"
#include "ui/Toolkit.h"
#include "ui/TrendChart.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCompleter>
#include <QFrame>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QShortcut>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

TForm1::TForm1(Program &program, QWidget *parent)
    : QWidget(parent), m_program(program), m_ui(std::make_unique<TForm1Ui>())
{
    m_ui->setupUi(this);
    Form2 = new TForm2(program.domains(), program.writer(), this);
    Form2->setObjectName(QStringLiteral("Form2"));
    Settings = new SettingsDialog([&program]() -> ResultStore & { return program.store(); },
                                  [&program]() -> StoreWriter & { return program.writer(); }, this);
    Settings->setObjectName(QStringLiteral("Settings"));

    m_runStatus = std::make_unique<RunStatus>(program.runner(), *m_ui->Notice,
                                              *m_ui->bsSkinStatusPanel1, *m_ui->bskng1);
    m_exporter = std::make_unique<ResultsExporter>(
        *m_ui->lv1, *m_ui->lv1Rows, *m_ui->Chart1, [this] { return m_listDomain; },
        [this] { return m_chartDomain; });
    m_overview = std::make_unique<OverviewLoader>(
        program.options().storePath,
        [this](OverviewLoader::Overview read) {
            applyOverview(std::move(read.rows), std::move(read.alerts));
        },
        [this](const QString &text) {
            // A broken store is reported once, not for every domain.
            if (!m_overviewFailureShown)
                toolkit::showMessage(text);
            m_overviewFailureShown = true;
        });
    connectControls();
    m_centred = windowmemory::restore(*this, *m_ui);
    connectProgram();
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate()
{
    m_ui->lv1->setShowGrid(true);
    // The chart's lines as the ticks say, before anything is drawn.
    updateChatline();
    if (m_program.options().bannerUrl.isValid())
        m_ui->WebBrowser1->showBanner(m_program.options().bannerUrl);
    // The window opens on the latest figures of every listed domain.
    requestOverview();
}

void TForm1::connectControls()
{
    connect(m_ui->bsSkinXFormButton1, &QPushButton::clicked, this,
            toolkit::handler([this](bool) { bsSkinXFormButton1Click(); }));
    connect(m_ui->bsSkinXFormButton2, &QPushButton::clicked, this,
            toolkit::handler([this](bool) { bsSkinXFormButton2Click(); }));
    connect(m_ui->bsSkinXFormButton3, &QPushButton::clicked, this,
            toolkit::handler([this](bool) { bsSkinXFormButton3Click(); }));
    connect(m_ui->btn2, &QPushButton::clicked, this,
            toolkit::handler([this](bool) { btn2Click(); }));
    connect(m_ui->settingsButton, &QPushButton::clicked, this,
            toolkit::handler([this](bool) { settingsButtonClick(); }));
    connect(
        m_ui->lv1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        toolkit::handler([this](const QItemSelection &selected, const QItemSelection &deselected) {
            // One notification per row, the row that lost the selection first.
            for (const QModelIndex &index : deselected.indexes()) {
                if (index.column() == 0)
                    lv1SelectItem(index.row(), false);
            }
            for (const QModelIndex &index : selected.indexes()) {
                if (index.column() == 0)
                    lv1SelectItem(index.row(), true);
            }
        }));
    for (QCheckBox *box : m_ui->bsSkinCheckRadioBox)
        connect(box, &QCheckBox::clicked, this,
                toolkit::handler([this](bool) { bsSkinCheckRadioBox1Click(); }));
    connect(m_ui->backButton, &QPushButton::clicked, this,
            toolkit::handler([this](bool) { requestOverview(); }));
    connect(m_ui->chartRange, &QComboBox::currentIndexChanged, this,
            toolkit::handler([this](int) { chartRangeChanged(); }));
    connect(m_ui->WebBrowser1, &BannerPane::documentComplete, this,
            toolkit::handler([this] { WebBrowser1DocumentComplete(); }));
    m_ui->WebBrowser1->installEventFilter(this);
    m_ui->Notice->installEventFilter(this);
    m_ui->lv1->installEventFilter(this);
    // A banner page that cannot be had collapses its band for this start,
    // rather than show the browser's error page; the list takes the room.
    connect(m_ui->WebBrowser1, &QWebEngineView::loadFinished, this, [this](bool loaded) {
        if (m_bannerSettled)
            return;
        m_bannerSettled = true;
        m_bannerCollapsed = !loaded;
        if (m_bannerCollapsed)
            m_ui->WebBrowser1->setVisible(m_ui->Notice->isVisible());
    });
    // Ctrl+, opens the settings; Enter in the domain box queries it.
    auto *settings = new QShortcut(QKeySequence(QStringLiteral("Ctrl+,")), this);
    connect(settings, &QShortcut::activated, this,
            toolkit::handler([this] { settingsButtonClick(); }));
    connect(m_ui->cbb1->lineEdit(), &QLineEdit::returnPressed, this,
            toolkit::handler([this] { bsSkinXFormButton1Click(); }));
    m_ui->lv1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ui->lv1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { showListMenu(at); });
    m_ui->Chart1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ui->Chart1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { showChartMenu(at); });
}

void TForm1::connectProgram()
{
    QueryRunner &runner = m_program.runner();
    connect(&m_program, &core::Session::rowStored, this,
            toolkit::handler([this](const core::StoredRow &stored) { showStoredRow(stored); }));
    connect(&m_program, &core::Session::failed, m_runStatus.get(), &RunStatus::showFailure);
    connect(
        &m_program, &core::Session::runEnded, this,
        toolkit::handler([this](const QueryRunner::RunSummary &, const QList<AlertRecord> &alerts,
                                const QString &delivery) { showAlerts(alerts, delivery); }));
    // A click on the desktop notification brings the window up on the
    // first alerted domain's history.
    connect(&m_program.notifier(), &DesktopNotifier::activated, this,
            toolkit::handler([this](const QString &domain) {
                showNormal();
                raise();
                activateWindow();
                m_ui->cbb1->setEditText(domain);
                LoadShoulu(domain);
            }));
    domainbox::bind(*m_ui->cbb1, m_program.domains());
    runner.setDelay(m_ui->bsSkinSpinEdit1->value());
    connect(m_ui->bsSkinSpinEdit1, &QSpinBox::valueChanged, &runner, &QueryRunner::setDelay);
    // While a run is busy its buttons are shown unavailable.
    connect(&runner, &QueryRunner::busyChanged, this, [this](bool busy) {
        m_ui->bsSkinXFormButton1->setEnabled(!busy);
        m_ui->bsSkinXFormButton2->setEnabled(!busy);
        if (busy)
            m_runAlertsPending = true;
    });
    connect(m_ui->Notice, &NoticeStrip::detailsClicked, this, [this] {
        m_ui->Notice->showDetails(QStringLiteral("今天的提醒"),
                                  alertnotes::details(m_todaysAlerts, m_lastDelivery));
    });
    // Alerts a timer's talvexa-cli raises while the window is open show
    // within a minute, without reading the list again (off this thread:
    // a store another program holds never holds the window).
    auto *alertWatch = new QTimer(this);
    alertWatch->setObjectName(QStringLiteral("alertWatch"));
    alertWatch->setInterval(std::chrono::minutes(1));
    connect(alertWatch, &QTimer::timeout, this, [this] {
        if (!m_program.runner().run().Busy && !m_runAlertsPending)
            m_overview->requestAlerts(datetime::now().date(), [this](alertnotes::Day alerts) {
                showTodaysAlerts(std::move(alerts));
            });
    });
    alertWatch->start();
    // Saved, not yet queried: the heading counts them.
    connect(&m_program.domains(), &QAbstractItemModel::modelReset, this, &TForm1::showHeading);
    connect(m_ui->Notice, &NoticeStrip::retryClicked, this,
            toolkit::handler([this] { retryNotObtained(); }));
    // Esc goes back from a domain's history to the overview, and otherwise
    // stops a batch.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_ui->filterBox->isVisible()) {
            m_ui->filterBox->clear();
            m_ui->filterBox->hide();
            m_ui->lv1->setFocus();
        } else if (!m_listDomain.isEmpty()) {
            requestOverview();
        } else {
            m_program.runner().stopBatch();
        }
    });
    // Ctrl+F filters the list by domain.
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] { showFilter(); });
    connect(m_ui->filterBox, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_ui->lv1Shown->setFilterFixedString(text);
        showHeading();
    });
}

void TForm1::resizeEvent(QResizeEvent *event)
{
    m_ui->fitHeights(height());
    QWidget::resizeEvent(event);
}

void TForm1::showAlerts(const QList<AlertRecord> &alerts, const QString &delivery)
{
    m_runAlertsPending = false;
    for (const AlertRecord &a : alerts) {
        m_alertsTold = qMax(m_alertsTold, a.id);
        const bool known = std::any_of(m_todaysAlerts.alerts.cbegin(), m_todaysAlerts.alerts.cend(),
                                       [&a](const AlertRecord &k) { return k.id == a.id; });
        if (!known)
            m_todaysAlerts.alerts << a;
    }
    m_ui->lv1Rows->setAlerts(alertnotes::marks(m_todaysAlerts.alerts));
    if (!delivery.isEmpty())
        m_lastDelivery = delivery;
    QString line;
    if (!alerts.isEmpty())
        line = QStringLiteral("%1 条提醒：").arg(alerts.size()) + alertnotes::list(alerts);
    if (!delivery.isEmpty())
        line += (line.isEmpty() ? QString() : QStringLiteral("。")) + delivery;
    if (!line.isEmpty())
        m_ui->Notice->addLine(line, true);
    // What the channels now have, for "详情".
    if ((!alerts.isEmpty() || !delivery.isEmpty()) && m_overview)
        m_overview->requestAlerts(datetime::now().date(), [this](alertnotes::Day day) {
            showTodaysAlerts(std::move(day));
        });
}

void TForm1::showStoredRow(const core::StoredRow &stored)
{
    if (!stored.alerts.isEmpty()) {
        const QDate today = datetime::now().date();
        for (const AlertRecord &a : stored.alerts) {
            if (a.created.date() == today)
                m_todaysAlerts.alerts << a;
        }
        m_ui->lv1Rows->setAlerts(alertnotes::marks(m_todaysAlerts.alerts));
    }
    // The overview changes by its one row; a history being read stays as
    // it is, and the overview is read afresh when the user goes back to it.
    if (m_listDomain.isEmpty() && stored.overview && m_ui->lv1Rows->putRow(*stored.overview))
        showHeading();
    if (!m_chartDomain.isEmpty() &&
        m_chartDomain.compare(stored.row.domain, Qt::CaseInsensitive) == 0)
        updateChat(m_chartDomain);
}

void TForm1::showTodaysAlerts(alertnotes::Day alerts)
{
    m_todaysAlerts = std::move(alerts);
    m_ui->lv1Rows->setAlerts(alertnotes::marks(m_todaysAlerts.alerts));
    // A run of this window tells its own (and any raised meanwhile) when
    // it ends.
    if (m_runAlertsPending)
        return;
    QList<AlertRecord> untold;
    for (const AlertRecord &a : std::as_const(m_todaysAlerts.alerts)) {
        if (a.id > m_alertsTold)
            untold << a;
    }
    if (untold.isEmpty())
        return;
    const QString heading =
        m_alertsTold == 0 ? QStringLiteral("今天 %1 条提醒：") : QStringLiteral("又有 %1 条提醒：");
    m_alertsTold = untold.last().id;
    m_ui->Notice->addLine(heading.arg(untold.size()) + alertnotes::list(untold), true);
}

void TForm1::showEvent(QShowEvent *event)
{
    if (!m_centred && screen()) {
        m_centred = true;
        QRect frame = frameGeometry();
        frame.moveCenter(screen()->availableGeometry().center());
        move(frame.topLeft());
    }
    QWidget::showEvent(event);
}

void TForm1::retryNotObtained()
{
    if (m_program.runner().run().Busy)
        return;
    // The choice reads the latest rows; the loader reads them off this
    // thread, and the choice is made when they come.
    m_retryWanted = true;
    requestOverview();
}

void TForm1::showListMenu(const QPoint &at)
{
    const bool busy = m_program.runner().run().Busy;
    QMenu menu(this);
    const QModelIndex index = m_ui->lv1->indexAt(at);
    menu.addAction(QStringLiteral("复制"), this,
                   toolkit::handler([this] { m_exporter->copyRows(); }));
    menu.addAction(QStringLiteral("导出CSV…"), this,
                   toolkit::handler([this] { m_exporter->exportCsv(this); }));
    if (index.isValid()) {
        const int row = index.row();
        menu.addSeparator();
        QAction *query = menu.addAction(QStringLiteral("查询此域名"), this,
                                        toolkit::handler([this, row] { queryRow(row); }));
        query->setEnabled(!busy);
        menu.addAction(QStringLiteral("查看历史"), this,
                       toolkit::handler([this, row] { historyOfRow(row); }));
    }
    QAction *retry = menu.addAction(QStringLiteral("重查未取得的"), this,
                                    toolkit::handler([this] { retryNotObtained(); }));
    retry->setEnabled(!busy);
    menu.addSeparator();
    QAction *tidy = menu.addAction(QStringLiteral("整理域名名称…"), this,
                                   toolkit::handler([this] { tidyNames(); }));
    tidy->setEnabled(!busy);
    menu.exec(m_ui->lv1->viewport()->mapToGlobal(at));
}

void TForm1::tidyNames()
{
    const domaintidy::Plan plan = domaintidy::plan(m_program.store().storedNames());
    if (plan.merges.isEmpty()) {
        toolkit::showMessage(plan.text());
        return;
    }
    if (toolkit::ask(plan.text(), {QStringLiteral("合并"), QStringLiteral("取消")}) != 0)
        return;
    QStringList saved;
    const QString failure = m_program.writer().perform([&plan, &saved](ResultStore &store) {
        domaintidy::apply(store, plan);
        saved = store.domains();
    });
    if (!failure.isEmpty()) {
        toolkit::showMessage(failure);
        return;
    }
    m_program.domains().load(saved);
    requestOverview();
    m_ui->Notice->showNotice(QStringLiteral("已合并 %1 个名称。").arg(plan.merges.size()));
}

void TForm1::showChartMenu(const QPoint &at)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("复制图片"), this,
                   toolkit::handler([this] { m_exporter->copyChart(); }));
    menu.addAction(QStringLiteral("保存图片…"), this,
                   toolkit::handler([this] { m_exporter->saveChart(this); }));
    menu.exec(m_ui->Chart1->mapToGlobal(at));
}

const ShouluRow *TForm1::shownRow(int row) const
{
    if (row < 0 || row >= m_ui->lv1Shown->rowCount())
        return nullptr;
    return &m_ui->lv1Rows->rows()[m_ui->lv1Shown->sourceRow(row)];
}

void TForm1::queryRow(int row)
{
    if (const ShouluRow *shown = shownRow(row)) {
        m_ui->cbb1->setEditText(shown->domain);
        bsSkinXFormButton1Click();
    }
}

void TForm1::historyOfRow(int row)
{
    if (const ShouluRow *shown = shownRow(row)) {
        m_ui->cbb1->setEditText(shown->domain);
        bsSkinXFormButton3Click();
    }
}

void TForm1::showFilter()
{
    m_ui->filterBox->show();
    m_ui->filterBox->setFocus();
    m_ui->filterBox->selectAll();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // The strip lies exactly over the banner band.
    if (watched == m_ui->WebBrowser1 &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        m_ui->Notice->setGeometry(m_ui->WebBrowser1->geometry());
    // A collapsed band opens while the strip has something to say.
    if (watched == m_ui->Notice && m_bannerCollapsed &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        m_ui->WebBrowser1->setVisible(event->type() == QEvent::Show);
    // Ctrl+C copies rows, not the one cell the view would copy.
    if (watched == m_ui->lv1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        toolkit::guarded([this] { m_exporter->copyRows(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Rows on their way in get their chance before anyone is asked.
    m_program.writer().flush();
    while (m_program.rowsWaiting() > 0) {
        const int choice = toolkit::ask(
            QStringLiteral("有 %1 条查询结果尚未存入数据库。现在重试存入，还是放弃这些结果？")
                .arg(m_program.rowsWaiting()),
            {QStringLiteral("重试"), QStringLiteral("放弃"), QStringLiteral("取消")});
        if (choice == 0) {
            m_program.retryWaiting();
        } else if (choice == 1) {
            // Not lost: kept beside the store until it is next opened.
            const QString journal = pendingjournal::pathFor(m_program.options().storePath);
            int kept = 0;
            if (const QString problem = m_program.putWaitingAside(kept); !problem.isEmpty()) {
                toolkit::showMessage(
                    QStringLiteral("无法把这些查询结果保存到 %1：%2").arg(journal, problem));
                continue;
            }
            toolkit::showMessage(QStringLiteral("%1 条查询结果已保存到 %2，下次打开数据库时写入。")
                                     .arg(kept)
                                     .arg(journal));
        } else {
            event->ignore();
            return;
        }
    }
    windowmemory::save(*this, *m_ui);
    QWidget::closeEvent(event);
}

void TForm1::LoadShoulu(const QString &d)
{
    // What the user asked for now wins over an overview still being read.
    if (m_overview)
        m_overview->discardPending();
    m_retryWanted = false;
    if (d.isEmpty()) {
        // Every saved domain's latest row: read off this thread.
        requestOverview();
        return;
    }
    try {
        m_ui->lv1Rows->clear();
    } catch (...) {
        toolkit::showMessage(QStringLiteral("清空出错"));
    }
    // Each figure shown is the latest obtained (that day, for a history):
    // a later failed attempt hides none.
    QList<ShouluRow> rows = carriedfigures::byDay(m_program.store().rowsOf(d));
    m_listDomain = d;
    showHeading();
    if (rows.isEmpty())
        return;
    // A history's days are the chart's too: read once, drawn from the same.
    drawChart(d, rows);
    m_ui->lv1Rows->setRows(std::move(rows));
    showHeading();
}

void TForm1::showHeading()
{
    const bool overview = m_listDomain.isEmpty();
    const QString unit = overview ? QStringLiteral("个") : QStringLiteral("天");
    QStringList counts{QStringLiteral("%1 %2%3")
                           .arg(m_ui->lv1Rows->rowCount())
                           .arg(unit, overview ? QStringLiteral("域名") : QString())};
    if (overview) {
        // The overview has a row for every saved domain with one.
        QSet<QString> shown;
        for (const ShouluRow &row : m_ui->lv1Rows->rows())
            shown.insert(row.domain.toLower());
        const QStringList saved = m_program.domains().items();
        const auto waiting =
            std::count_if(saved.cbegin(), saved.cend(),
                          [&shown](const QString &d) { return !shown.contains(d.toLower()); });
        if (waiting > 0)
            counts << QStringLiteral("另有 %1 个尚未查询").arg(waiting);
    }
    if (!m_ui->filterBox->text().isEmpty())
        counts << QStringLiteral("筛选出 %1 %2").arg(m_ui->lv1Shown->rowCount()).arg(unit);
    m_ui->listTitle->setText(
        (overview ? QStringLiteral("总览") : QStringLiteral("%1 的历史").arg(m_listDomain)) +
        QStringLiteral("（") + counts.join(QStringLiteral("，")) + QStringLiteral("）"));
    m_ui->backButton->setVisible(!overview);
}

void TForm1::chartRangeChanged()
{
    m_ui->Chart1->setRangeDays(m_ui->chartRange->currentData().toInt());
    if (!m_chartDomain.isEmpty())
        updateChat(m_chartDomain);
}

void TForm1::requestOverview()
{
    if (m_overview)
        m_overview->request(datetime::now().date());
}

bool TForm1::overviewPending() const
{
    return m_overview && m_overview->busy();
}

void TForm1::applyOverview(QList<ShouluRow> rows, alertnotes::Day alerts)
{
    m_overviewFailureShown = false;
    if (m_retryWanted) {
        m_retryWanted = false;
        const QStringList domains =
            retrychoice::domainsNotObtained(rows, m_program.domains().items());
        if (domains.isEmpty())
            m_ui->Notice->showNotice(QStringLiteral("列表中没有未取得结果的域名。"));
        else if (!m_program.runner().run().Busy && lockBatch())
            m_program.runner().startBatch(domains);
    }
    m_listDomain.clear();
    m_ui->lv1Rows->clear();
    if (!rows.isEmpty()) {
        m_ui->Chart1->showEmpty(QString(), TrendChart::NoDomainText);
        m_ui->lv1Rows->setRows(std::move(rows));
    }
    showHeading();
    showTodaysAlerts(std::move(alerts));
}

void TForm1::updateChat(const QString &d)
{
    if (d.isEmpty())
        return;
    try {
        drawChart(d, carriedfigures::byDay(m_program.store().rowsOf(d)));
    } catch (...) {
        // The chart is a view: a failure to refresh it is not reported.
    }
}

void TForm1::drawChart(const QString &d, const QList<ShouluRow> &rows)
{
    m_ui->Chart1->showDays(d, rows);
    m_chartDomain = d;
    updateChatline();
}

void TForm1::updateChatline()
{
    for (int p = 0; p < TrendChart::SeriesCount; ++p) {
        try {
            m_ui->Chart1->setSeriesActive(p, m_ui->bsSkinCheckRadioBox[p]->isChecked());
        } catch (...) {
        }
    }
}

void TForm1::bsSkinXFormButton1Click()
{
    m_program.runner().startSingle();
}

void TForm1::bsSkinXFormButton2Click()
{
    QueryRunner &runner = m_program.runner();
    if (runner.run().Busy)
        return;
    // A stopped batch may go on where it stopped rather than ask the
    // engine again for what it already answered.
    int from = 0;
    if (const std::optional<int> at = runner.resumePosition(); at && *at > 0) {
        const QString domain = m_program.domains().items().value(*at);
        const int chosen =
            toolkit::ask(QStringLiteral("上次的批量查询已停止，第 %1 个域名（%2）起尚未查询完。")
                             .arg(*at + 1)
                             .arg(domain),
                         {QStringLiteral("从第 %1 个继续").arg(*at + 1), QStringLiteral("重新开始"),
                          QStringLiteral("取消")});
        if (chosen == 2)
            return;
        if (chosen == 0)
            from = *at;
    }
    if (lockBatch())
        runner.startBatchFrom(from);
}

bool TForm1::lockBatch()
{
    if (m_program.tryLockBatch())
        return true;
    m_ui->Notice->showNotice(
        QStringLiteral("另一个批量查询（另一个窗口或命令行）正在使用这个数据库，"
                       "请等它结束后再试。"));
    return false;
}

void TForm1::Timer1Timer()
{
    m_program.runner().tick();
}

void TForm1::bsSkinXFormButton3Click()
{
    LoadShoulu(m_ui->cbb1->currentText());
}

void TForm1::btn2Click()
{
    Form2->exec();
}

void TForm1::settingsButtonClick()
{
    Settings->load();
    Settings->exec();
}

void TForm1::lv1SelectItem(int row, bool selected)
{
    const ShouluRow *shown = shownRow(row);
    if (!shown)
        return;
    const QString domain = shown->domain;
    updateChat(domain);
    // A chosen row's domain is ready to be queried or shown again.
    if (selected)
        m_program.domains().setText(domain);
}

void TForm1::bsSkinCheckRadioBox1Click()
{
    updateChatline();
}

void TForm1::WebBrowser1DocumentComplete()
{
    m_ui->WebBrowser1->applyFlushLayout();
}
