// The main window's wiring, its views and its handlers, each a few lines; its controls are built by
// MainWindowUi, run status and export are RunStatus's and ResultsExporter's, remembered state is
// WindowMemory's. Longer than most files here because every view of the list (overview, history,
// chart, filter, banner band) is switched here.
#include "MainWindow.h"

#include "MainWindowUi.h"
#include "WindowMemory.h"

#include "OverviewLoader.h"
#include "Program.h"
#include "TeamStoreChoice.h"
#include "alerts/DesktopNotifier.h"
#include "core/PagePusher.h"
#include "query/ClientSettings.h"
#include "query/Clock.h"
#include "query/DateTime.h"
#include "query/QueryRunner.h"
#include "query/Ticker.h"
#include "store/CarriedFigures.h"
#include "store/DomainTidy.h"
#include "store/EngineFigureRows.h"
#include "store/PendingJournal.h"
#include "store/RetryChoice.h"
#include "store/Store.h"
#include "store/StoreError.h"
#include "store/StorePlace.h"
#include "store/StoreWriter.h"
#include "ui/BannerPane.h"
#include "ui/DelaySpinBox.h"
#include "ui/DomainBox.h"
#include "ui/DomainListDialog.h"
#include "ui/NoticeStrip.h"
#include "ui/PageListDialog.h"
#include "ui/ResultsExporter.h"
#include "ui/ResultsModel.h"
#include "ui/RunStatus.h"
#include "ui/SettingsDialog.h"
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
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <utility>

MainWindow::MainWindow(Program &program, QWidget *parent)
    : QWidget(parent), m_program(program), m_ui(std::make_unique<MainWindowUi>())
{
    m_ui->setupUi(this);
    if (const QString &store = program.options().storePath; storeplace::isTeam(store)) {
        // Which of several shared stores this is, at a glance.
        setWindowTitle(windowTitle() + QStringLiteral(" — 团队数据库 ") + storeplace::shown(store));
        m_ui->noticeStrip->showNotice(QStringLiteral("已打开团队数据库：") +
                                      storeplace::shown(store));
    }
    m_domainListDialog = new DomainListDialog(program.domains(), program.writer(), this);
    m_domainListDialog->setObjectName(QStringLiteral("domainListDialog"));
    m_settingsDialog =
        new SettingsDialog([&program]() -> Store & { return program.store(); },
                           [&program]() -> StoreWriter & { return program.writer(); }, this);
    m_settingsDialog->setObjectName(QStringLiteral("settingsDialog"));
    m_pageListDialog = new PageListDialog(
        program.opener(),
        [](Store &store, const QString &domain, const QString &token) {
            return core::pushPages(store, {domain}, token, datetime::now()).lines().join(u'\n');
        },
        this);
    m_pageListDialog->setObjectName(QStringLiteral("pageListDialog"));

    m_runStatus = std::make_unique<RunStatus>(program.runner(), *m_ui->noticeStrip,
                                              *m_ui->statusPanel, *m_ui->runGauge);
    m_exporter = std::make_unique<ResultsExporter>(
        *m_ui->resultsView, *m_ui->resultsModel, *m_ui->trendChart, [this] { return m_listDomain; },
        [this] { return m_chartDomain; });
    m_overview = std::make_unique<OverviewLoader>(
        program.opener(),
        [this](OverviewLoader::Overview read) {
            applyOverview(std::move(read.rows), std::move(read.alerts), read.coverage);
        },
        [this](const QString &text) {
            // A broken store is reported once, not for every domain.
            if (!m_overviewFailureShown)
                toolkit::showMessage(text);
            m_overviewFailureShown = true;
        });
    connectControls();
    // Before the header's state is restored: it has the engines' columns.
    applyEngines();
    m_centred = windowmemory::restore(*this, *m_ui);
    connectProgram();
    populate();
}

MainWindow::~MainWindow() = default;

void MainWindow::populate()
{
    m_ui->resultsView->setShowGrid(true);
    // The chart's lines as the ticks say, before anything is drawn.
    applyFigureChecks();
    if (m_program.options().bannerUrl.isValid())
        m_ui->bannerView->showBanner(m_program.options().bannerUrl);
    // The window opens on the latest figures of every listed domain.
    requestOverview();
}

void MainWindow::connectControls()
{
    connect(m_ui->queryButton, &QPushButton::clicked, this,
            toolkit::handler([this](bool) { onQueryClicked(); }));
    connect(m_ui->batchButton, &QPushButton::clicked, this,
            toolkit::handler([this](bool) { onBatchClicked(); }));
    connect(m_ui->historyButton, &QPushButton::clicked, this,
            toolkit::handler([this](bool) { onHistoryClicked(); }));
    connect(m_ui->domainListButton, &QPushButton::clicked, this,
            toolkit::handler([this](bool) { onDomainListClicked(); }));
    connect(m_ui->settingsButton, &QPushButton::clicked, this,
            toolkit::handler([this](bool) { onSettingsClicked(); }));
    connect(
        m_ui->resultsView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
        toolkit::handler([this](const QItemSelection &selected, const QItemSelection &deselected) {
            // One notification per row, the row that lost the selection first.
            for (const QModelIndex &index : deselected.indexes()) {
                if (index.column() == 0)
                    onRowSelected(index.row(), false);
            }
            for (const QModelIndex &index : selected.indexes()) {
                if (index.column() == 0)
                    onRowSelected(index.row(), true);
            }
        }));
    for (QCheckBox *box : m_ui->figureChecks)
        connect(box, &QCheckBox::clicked, this,
                toolkit::handler([this](bool) { onFigureCheckClicked(); }));
    connect(m_ui->changeEngineBox, &QComboBox::currentIndexChanged, this,
            toolkit::handler([this](int) {
                const auto chosen = Engine(m_ui->changeEngineBox->currentData().toInt());
                m_ui->resultsModel->setChangeEngine(chosen);
                windowmemory::saveChangeEngine(chosen);
            }));
    connect(m_ui->backButton, &QPushButton::clicked, this,
            toolkit::handler([this](bool) { requestOverview(); }));
    connect(m_ui->pagesButton, &QPushButton::clicked, this,
            toolkit::handler([this](bool) { showPages(m_listDomain); }));
    connect(m_ui->chartRange, &QComboBox::currentIndexChanged, this,
            toolkit::handler([this](int) { chartRangeChanged(); }));
    connect(m_ui->bannerView, &BannerPane::documentComplete, this,
            toolkit::handler([this] { onBannerLoaded(); }));
    m_ui->bannerView->installEventFilter(this);
    m_ui->noticeStrip->installEventFilter(this);
    m_ui->resultsView->installEventFilter(this);
    // A banner page that cannot be had collapses its band for this start,
    // rather than show the browser's error page; the list takes the room.
    connect(m_ui->bannerView, &QWebEngineView::loadFinished, this, [this](bool loaded) {
        if (m_bannerSettled)
            return;
        m_bannerSettled = true;
        m_bannerCollapsed = !loaded;
        if (m_bannerCollapsed)
            m_ui->bannerView->setVisible(m_ui->noticeStrip->isVisible());
    });
    // Ctrl+, opens the settings; Enter in the domain box queries it.
    auto *settings = new QShortcut(QKeySequence(QStringLiteral("Ctrl+,")), this);
    connect(settings, &QShortcut::activated, this,
            toolkit::handler([this] { onSettingsClicked(); }));
    connect(m_ui->domainBox->lineEdit(), &QLineEdit::returnPressed, this,
            toolkit::handler([this] { onQueryClicked(); }));
    m_ui->resultsView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ui->resultsView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { showListMenu(at); });
    m_ui->trendChart->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_ui->trendChart, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { showChartMenu(at); });
}

void MainWindow::connectProgram()
{
    QueryRunner &runner = m_program.runner();
    connect(&m_program, &core::Session::rowStored, this,
            toolkit::handler([this](const core::StoredRow &stored) { showStoredRow(stored); }));
    connect(&m_program, &core::Session::failed, m_runStatus.get(), &RunStatus::showFailure);
    connect(
        &m_program, &core::Session::runEnded, this,
        toolkit::handler([this](const QueryRunner::RunSummary &, const QList<AlertRecord> &alerts,
                                const QString &delivery) { showAlerts(alerts, delivery); }));
    // With push.auto, what the push after the run did is told where the
    // run's last word was, every domain's line in the tooltip.
    connect(&m_program, &core::Session::pagesPushed, this,
            toolkit::handler([this](const QStringList &report, int) {
                if (report.isEmpty())
                    return;
                m_ui->statusPanel->setText(QStringLiteral("自动推送：") +
                                           report.join(QStringLiteral("；")));
                m_ui->statusPanel->setToolTip(report.join(u'\n'));
            }));
    // A click on the desktop notification brings the window up on the
    // first alerted domain's history.
    connect(&m_program.notifier(), &DesktopNotifier::activated, this,
            toolkit::handler([this](const QString &domain) {
                showNormal();
                raise();
                activateWindow();
                m_ui->domainBox->setEditText(domain);
                loadList(domain);
            }));
    domainbox::bind(*m_ui->domainBox, m_program.domains());
    runner.setDelay(m_ui->delayBox->value());
    connect(m_ui->delayBox, &QSpinBox::valueChanged, &runner, &QueryRunner::setDelay);
    // While a run is busy its buttons are shown unavailable.
    connect(&runner, &QueryRunner::busyChanged, this, [this](bool busy) {
        m_ui->queryButton->setEnabled(!busy);
        m_ui->batchButton->setEnabled(!busy);
        if (busy)
            m_runAlertsPending = true;
    });
    connect(m_ui->noticeStrip, &NoticeStrip::detailsClicked, this, [this] {
        m_ui->noticeStrip->showDetails(QStringLiteral("今天的提醒"),
                                       alertnotes::details(m_todaysAlerts, m_lastDelivery));
        // What the channels answered since is read afresh.
        m_overview->requestAlerts(datetime::now().date(), [this](alertnotes::Day alerts) {
            showTodaysAlerts(std::move(alerts));
        });
    });
    // Alerts another program raises while the window is open (a timer's
    // talvexa-cli on this file, a worker on another machine on a team
    // store) show within moments, without reading the list again. Off this
    // thread: a store another program holds never holds the window; and
    // only the store's newest alert is looked at while nothing is new.
    Ticker *alertWatch = Clock::makeTicker(this);
    alertWatch->setObjectName(QStringLiteral("alertWatch"));
    alertWatch->setInterval(AlertWatchMs);
    connect(alertWatch, &Ticker::timeout, this, [this] { lookForAlerts(); });
    // A store another program holds keeps one look waiting at a time: the
    // next is taken once it is answered.
    connect(m_overview.get(), &OverviewLoader::alertsAnswered, this, [this] {
        if (std::exchange(m_lookAgain, false))
            lookForAlerts();
    });
    alertWatch->start();
    // Saved, not yet queried: the heading counts them.
    connect(&m_program.domains(), &QAbstractItemModel::modelReset, this, &MainWindow::showHeading);
    // The list and the settings others change (the command line, the
    // timer, teammates) show within seconds, as their rows do.
    connect(&m_program, &Program::domainsChangedElsewhere, this, [this] {
        if (m_listDomain.isEmpty())
            requestOverview();
    });
    connect(&m_program, &Program::settingsChangedElsewhere, this, [this] {
        applyEngines();
        if (!m_listDomain.isEmpty())
            loadList(m_listDomain);
    });
    connect(m_ui->noticeStrip, &NoticeStrip::retryClicked, this,
            toolkit::handler([this] { retryNotObtained(); }));
    // Esc goes back from a domain's history to the overview, and otherwise
    // stops a batch.
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, [this] {
        if (m_ui->filterBox->isVisible()) {
            m_ui->filterBox->clear();
            m_ui->filterBox->hide();
            m_ui->resultsView->setFocus();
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
        m_ui->shownRows->setFilterFixedString(text);
        showHeading();
    });
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    m_ui->fitHeights(height());
    QWidget::resizeEvent(event);
}

void MainWindow::showAlerts(const QList<AlertRecord> &alerts, const QString &delivery)
{
    m_runAlertsPending = false;
    for (const AlertRecord &a : alerts)
        alertnotes::add(m_todaysAlerts, a);
    m_ui->resultsModel->setAlerts(alertnotes::marks(m_todaysAlerts.alerts));
    if (!delivery.isEmpty())
        m_lastDelivery = delivery;
    QString line = alertnotes::runLine(alerts, m_todaysAlerts);
    // The line counts the day's alerts known now: those are told.
    for (const AlertRecord &a : alerts)
        m_alertsTold = qMax(m_alertsTold, a.id);
    for (const AlertRecord &a : std::as_const(m_todaysAlerts.alerts))
        m_alertsTold = qMax(m_alertsTold, a.id);
    if (!delivery.isEmpty())
        line += (line.isEmpty() ? QString() : QStringLiteral("。")) + delivery;
    if (!line.isEmpty())
        m_ui->noticeStrip->showAlerts(line);
    // What the channels now have, for "详情".
    if ((!alerts.isEmpty() || !delivery.isEmpty()) && m_overview)
        m_overview->requestAlerts(datetime::now().date(), [this](alertnotes::Day day) {
            showTodaysAlerts(std::move(day));
        });
}

void MainWindow::lookForAlerts()
{
    if (m_overview->alertsPending()) {
        m_lookAgain = true;
        return;
    }
    const QDate today = datetime::now().date();
    m_overview->requestAlerts(
        today, [this](alertnotes::Day alerts) { showTodaysAlerts(std::move(alerts)); },
        m_todaysAlerts.day == today ? std::optional(m_todaysAlerts.newest) : std::nullopt);
}

void MainWindow::showStoredRow(const core::StoredRow &stored)
{
    if (!stored.alerts.isEmpty()) {
        for (const AlertRecord &a : stored.alerts)
            alertnotes::add(m_todaysAlerts, a);
        m_ui->resultsModel->setAlerts(alertnotes::marks(m_todaysAlerts.alerts));
    }
    // The overview changes by its one row. A history being read stays
    // open: another domain's row leaves it as it is (the overview is read
    // afresh when the user goes back to it), its own domain's shows in it.
    const auto isStored = [&stored](const QString &domain) {
        return !domain.isEmpty() && domain.compare(stored.row.domain, Qt::CaseInsensitive) == 0;
    };
    if (stored.overview && overviewPending())
        m_storedSinceRequest << *stored.overview;
    if (m_listDomain.isEmpty()) {
        if (stored.overview && m_ui->resultsModel->putRow(*stored.overview))
            showHeading();
        if (isStored(m_chartDomain))
            refreshChart(m_chartDomain);
    } else if (isStored(m_listDomain)) {
        loadList(m_listDomain); // its chart with it
    }
}

void MainWindow::showTodaysAlerts(alertnotes::Day alerts)
{
    // This window's rows told their alerts after the read began: kept.
    for (const AlertRecord &a : std::as_const(m_todaysAlerts.alerts)) {
        if (a.id > alerts.newest)
            alertnotes::add(alerts, a);
    }
    m_todaysAlerts = std::move(alerts);
    m_ui->resultsModel->setAlerts(alertnotes::marks(m_todaysAlerts.alerts));
    m_ui->noticeStrip->refreshDetails(alertnotes::details(m_todaysAlerts, m_lastDelivery));
    // A run of this window tells its own (and any raised meanwhile) when
    // it ends.
    if (m_runAlertsPending)
        return;
    const bool untold = std::any_of(m_todaysAlerts.alerts.cbegin(), m_todaysAlerts.alerts.cend(),
                                    [this](const AlertRecord &a) { return a.id > m_alertsTold; });
    if (!untold)
        return;
    m_alertsTold = m_todaysAlerts.alerts.last().id;
    // One line, the day's count and its newest: the whole list is a click
    // away.
    m_ui->noticeStrip->showAlerts(alertnotes::dayLine(m_todaysAlerts));
}

void MainWindow::showEvent(QShowEvent *event)
{
    if (!m_centred && screen()) {
        m_centred = true;
        QRect frame = frameGeometry();
        frame.moveCenter(screen()->availableGeometry().center());
        move(frame.topLeft());
    }
    QWidget::showEvent(event);
}

void MainWindow::retryNotObtained()
{
    if (m_program.runner().run().busy)
        return;
    // The choice reads the latest rows; the loader reads them off this
    // thread, and the choice is made when they come.
    m_retryWanted = true;
    requestOverview();
}

void MainWindow::showListMenu(const QPoint &at)
{
    const bool busy = m_program.runner().run().busy;
    QMenu menu(this);
    const QModelIndex index = m_ui->resultsView->indexAt(at);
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
        if (m_ui->resultsModel->coverageShown())
            menu.addAction(QStringLiteral("页面收录…"), this,
                           toolkit::handler([this, row] { pagesOfRow(row); }));
    }
    QAction *retry = menu.addAction(QStringLiteral("重查未取得的"), this,
                                    toolkit::handler([this] { retryNotObtained(); }));
    retry->setEnabled(!busy);
    menu.addSeparator();
    QAction *tidy = menu.addAction(QStringLiteral("整理域名名称…"), this,
                                   toolkit::handler([this] { tidyNames(); }));
    tidy->setEnabled(!busy);
    QAction *team =
        menu.addAction(QStringLiteral("打开团队数据库…"), this, toolkit::handler([this] {
                           if (teamstorechoice::choose(this, m_program.options().storePath))
                               close();
                       }));
    team->setEnabled(!busy);
    menu.exec(m_ui->resultsView->viewport()->mapToGlobal(at));
}

void MainWindow::tidyNames()
{
    const domaintidy::Plan plan = domaintidy::plan(m_program.store().storedNames());
    if (plan.merges.isEmpty()) {
        toolkit::showMessage(plan.text());
        return;
    }
    if (toolkit::ask(plan.text(), {QStringLiteral("合并"), QStringLiteral("取消")}) != 0)
        return;
    QStringList saved;
    const QString failure = m_program.writer().perform([&plan, &saved](Store &store) {
        domaintidy::apply(store, plan);
        saved = store.domains();
    });
    if (!failure.isEmpty()) {
        toolkit::showMessage(failure);
        return;
    }
    m_program.domains().load(saved);
    requestOverview();
    m_ui->noticeStrip->showNotice(QStringLiteral("已合并 %1 个名称。").arg(plan.merges.size()));
}

void MainWindow::showChartMenu(const QPoint &at)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("复制图片"), this,
                   toolkit::handler([this] { m_exporter->copyChart(); }));
    menu.addAction(QStringLiteral("保存图片…"), this,
                   toolkit::handler([this] { m_exporter->saveChart(this); }));
    menu.exec(m_ui->trendChart->mapToGlobal(at));
}

const HistoryRow *MainWindow::shownRow(int row) const
{
    if (row < 0 || row >= m_ui->shownRows->rowCount())
        return nullptr;
    return &m_ui->resultsModel->rows()[m_ui->shownRows->sourceRow(row)];
}

void MainWindow::queryRow(int row)
{
    if (const HistoryRow *shown = shownRow(row)) {
        m_ui->domainBox->setEditText(shown->domain);
        onQueryClicked();
    }
}

void MainWindow::historyOfRow(int row)
{
    if (const HistoryRow *shown = shownRow(row)) {
        m_ui->domainBox->setEditText(shown->domain);
        onHistoryClicked();
    }
}

void MainWindow::pagesOfRow(int row)
{
    if (const HistoryRow *shown = shownRow(row))
        showPages(shown->domain);
}

void MainWindow::showPages(const QString &d)
{
    if (!d.isEmpty())
        m_pageListDialog->showDomain(d);
}

void MainWindow::showFilter()
{
    m_ui->filterBox->show();
    m_ui->filterBox->setFocus();
    m_ui->filterBox->selectAll();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The strip lies exactly over the banner band.
    if (watched == m_ui->bannerView &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        m_ui->noticeStrip->setGeometry(m_ui->bannerView->geometry());
    // A collapsed band opens while the strip has something to say.
    if (watched == m_ui->noticeStrip && m_bannerCollapsed &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        m_ui->bannerView->setVisible(event->type() == QEvent::Show);
    // Ctrl+C copies rows, not the one cell the view would copy.
    if (watched == m_ui->resultsView && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        toolkit::guarded([this] { m_exporter->copyRows(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent *event)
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

void MainWindow::loadList(const QString &d)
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
        m_ui->resultsModel->clear();
    } catch (...) {
        toolkit::showMessage(QStringLiteral("清空出错"));
    }
    // Each figure shown is the latest obtained (that day, for a history):
    // a later failed attempt hides none.
    DomainDays days = historyOf(d);
    m_listDomain = d;
    showHeading();
    if (days.rows.isEmpty())
        return;
    // A history's days are the chart's too: read once, drawn from the same.
    drawChart(d, days);
    m_ui->resultsModel->setDayCoverage(days.coverage);
    m_ui->resultsModel->setRows(std::move(days.rows));
    showHeading();
}

void MainWindow::showHeading()
{
    const bool overview = m_listDomain.isEmpty();
    const QString unit = overview ? QStringLiteral("个") : QStringLiteral("天");
    QStringList counts{QStringLiteral("%1 %2%3")
                           .arg(m_ui->resultsModel->rowCount())
                           .arg(unit, overview ? QStringLiteral("域名") : QString())};
    if (overview) {
        // The overview has a row for every saved domain with one.
        QSet<QString> shown;
        for (const HistoryRow &row : m_ui->resultsModel->rows())
            shown.insert(row.domain.toLower());
        const QStringList saved = m_program.domains().items();
        const auto waiting =
            std::count_if(saved.cbegin(), saved.cend(),
                          [&shown](const QString &d) { return !shown.contains(d.toLower()); });
        if (waiting > 0)
            counts << QStringLiteral("另有 %1 个尚未查询").arg(waiting);
    }
    if (!m_ui->filterBox->text().isEmpty())
        counts << QStringLiteral("筛选出 %1 %2").arg(m_ui->shownRows->rowCount()).arg(unit);
    m_ui->listTitle->setText(
        (overview ? QStringLiteral("总览") : QStringLiteral("%1 的历史").arg(m_listDomain)) +
        QStringLiteral("（") + counts.join(QStringLiteral("，")) + QStringLiteral("）"));
    m_ui->backButton->setVisible(!overview);
    m_ui->pagesButton->setVisible(!overview && m_ui->resultsModel->coverageShown());
    showFirstSteps();
}

void MainWindow::showFirstSteps()
{
    // Only an overview that has nothing to show, once it has been read.
    QString note;
    if (m_listDomain.isEmpty() && m_ui->resultsModel->rowCount() == 0) {
        const qsizetype saved = m_program.domains().items().size();
        if (saved == 0)
            note = QStringLiteral("还没有域名：点上方的“域名列表”添加要查询的域名，"
                                  "或在“选择/输入域名”框中输入一个域名后点“查询”。");
        else if (!overviewPending())
            note = QStringLiteral("已保存 %1 个域名，还没有查询结果：点“批量查询”逐个查询，"
                                  "或选择一个域名后点“查询”。")
                       .arg(saved);
    }
    m_ui->emptyListNote->setText(note);
    m_ui->emptyListNote->setVisible(!note.isEmpty());
}

void MainWindow::chartRangeChanged()
{
    m_ui->trendChart->setRangeDays(m_ui->chartRange->currentData().toInt());
    if (!m_chartDomain.isEmpty())
        refreshChart(m_chartDomain);
}

void MainWindow::requestOverview()
{
    if (!m_overview)
        return;
    m_storedSinceRequest.clear();
    m_overview->request(datetime::now().date());
}

bool MainWindow::overviewPending() const
{
    return m_overview && m_overview->busy();
}

void MainWindow::applyOverview(QList<HistoryRow> rows, alertnotes::Day alerts,
                               const QHash<QString, PageCoverage> &coverage)
{
    m_overviewFailureShown = false;
    if (!coverage.isEmpty() && !m_storeHasCoverage) {
        m_storeHasCoverage = true;
        applyCoverageShown();
    }
    if (m_retryWanted) {
        m_retryWanted = false;
        const QStringList domains =
            retrychoice::domainsNotObtained(rows, m_program.domains().items());
        if (domains.isEmpty())
            m_ui->noticeStrip->showNotice(QStringLiteral("列表中没有未取得结果的域名。"));
        else if (!m_program.runner().run().busy && lockBatch())
            m_program.runner().startBatch(domains);
    }
    m_listDomain.clear();
    m_ui->resultsModel->clear();
    m_ui->resultsModel->setCoverage(coverage);
    if (!rows.isEmpty() || !m_storedSinceRequest.isEmpty()) {
        m_ui->trendChart->showEmpty(QString(), TrendChart::NoDomainText);
        m_ui->resultsModel->setRows(std::move(rows));
    }
    for (const HistoryRow &row : std::exchange(m_storedSinceRequest, {}))
        m_ui->resultsModel->putRow(row);
    showHeading();
    showTodaysAlerts(std::move(alerts));
}

void MainWindow::refreshChart(const QString &d)
{
    if (d.isEmpty())
        return;
    try {
        drawChart(d, historyOf(d));
    } catch (...) {
        // The chart is a view: a failure to refresh it is not reported.
    }
}

void MainWindow::drawChart(const QString &d, const DomainDays &days)
{
    m_ui->trendChart->showDays(d, days.rows, days.coverage);
    m_chartDomain = d;
    applyFigureChecks();
}

void MainWindow::applyFigureChecks()
{
    for (int p = 0; p < TrendChart::SeriesCount; ++p) {
        try {
            // An engine no longer listed draws no line, whatever its tick.
            const QCheckBox *box = m_ui->figureChecks[std::size_t(p)];
            const bool listed = p < 6 || !box->isHidden();
            m_ui->trendChart->setSeriesActive(p, listed && box->isChecked());
        } catch (...) {
        }
    }
}

void MainWindow::applyEngines()
{
    QList<Engine> engines;
    try {
        const QHash<QString, QString> stored = m_program.store().settings();
        engines = settings::fromValues(stored).otherEngines();
        m_pagesChecked = stored.value(QStringLiteral("pages")) == u"yes";
    } catch (const StoreError &) {
        // Told where the list is read; the columns stay Baidu's.
    }
    m_ui->resultsModel->setEngines(engines);
    m_ui->showEngines(engines);
    const int chosen = m_ui->changeEngineBox->findData(int(windowmemory::changeEngine()));
    m_ui->changeEngineBox->setCurrentIndex(qMax(0, chosen));
    m_ui->resultsModel->setChangeEngine(Engine(m_ui->changeEngineBox->currentData().toInt()));
    applyCoverageShown();
}

void MainWindow::applyCoverageShown()
{
    const bool shown = m_pagesChecked || m_storeHasCoverage;
    m_ui->resultsModel->setCoverageShown(shown);
    m_ui->showCoverage(shown);
    m_ui->pagesButton->setVisible(shown && !m_listDomain.isEmpty());
    applyFigureChecks();
}

MainWindow::DomainDays MainWindow::historyOf(const QString &d)
{
    Store &store = m_program.store();
    DomainDays days{carriedfigures::byDay(store.rowsOf(d)), {}};
    // The engines' figures are read only where their columns are shown.
    if (!m_ui->resultsModel->engines().isEmpty())
        enginefigurerows::takeFigures(days.rows, store.dayHistory(d));
    if (m_ui->resultsModel->coverageShown())
        days.coverage = store.pageCoverage(d);
    return days;
}

void MainWindow::onQueryClicked()
{
    m_program.runner().startSingle();
}

void MainWindow::onBatchClicked()
{
    QueryRunner &runner = m_program.runner();
    if (runner.run().busy)
        return;
    // A team store's batch is one between every worker, windows and
    // command lines on every machine: the window joins it.
    if (storeplace::isTeam(m_program.options().storePath)) {
        m_program.startSharedBatch();
        return;
    }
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

bool MainWindow::lockBatch()
{
    if (m_program.tryLockBatch())
        return true;
    m_ui->noticeStrip->showNotice(
        QStringLiteral("另一个批量查询（另一个窗口或命令行）正在使用这个数据库，"
                       "请等它结束后再试。"));
    return false;
}

void MainWindow::onPacingTick()
{
    m_program.runner().tick();
}

void MainWindow::onHistoryClicked()
{
    loadList(m_ui->domainBox->currentText());
}

void MainWindow::onDomainListClicked()
{
    m_domainListDialog->exec();
}

void MainWindow::onSettingsClicked()
{
    m_settingsDialog->load();
    m_settingsDialog->exec();
    // Whatever was saved: the engines listed may have changed.
    applyEngines();
    if (!m_listDomain.isEmpty())
        loadList(m_listDomain);
}

void MainWindow::onRowSelected(int row, bool selected)
{
    const HistoryRow *shown = shownRow(row);
    if (!shown)
        return;
    const QString domain = shown->domain;
    refreshChart(domain);
    // A chosen row's domain is ready to be queried or shown again.
    if (selected)
        m_program.domains().setText(domain);
}

void MainWindow::onFigureCheckClicked()
{
    applyFigureChecks();
}

void MainWindow::onBannerLoaded()
{
    m_ui->bannerView->applyFlushLayout();
}
