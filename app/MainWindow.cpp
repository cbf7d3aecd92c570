// The main window's wiring and its handlers, each a few lines; its controls are built by
// MainWindowUi, its views of the list and the chart are in MainWindowViews, the day's alerts are
// AlertStrip's, closing with rows not stored is CloseGuard's, run status and export are
// RunStatus's and ResultsExporter's, remembered state is WindowMemory's. Runs, reads and writes
// are the session's.
#include "MainWindow.h"

#include "AlertStrip.h"
#include "CloseGuard.h"
#include "MainWindowUi.h"
#include "Program.h"
#include "TeamStoreChoice.h"
#include "WindowMemory.h"
#include "alerts/DesktopNotifier.h"
#include "store/DomainTidy.h"
#include "store/StoreError.h"
#include "store/StorePlace.h"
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
    if (program.onTeamStore()) {
        // Which of several shared stores this is, at a glance.
        const QString shown = storeplace::shown(program.options().storePath);
        setWindowTitle(windowTitle() + QStringLiteral(" — 团队数据库 ") + shown);
        m_ui->noticeStrip->showNotice(QStringLiteral("已打开团队数据库：") + shown);
    }
    const auto write = [&program](std::function<void(Store &)> work) {
        return program.write(std::move(work));
    };
    m_domainListDialog = new DomainListDialog(program.domains(), write, this);
    m_domainListDialog->setObjectName(QStringLiteral("domainListDialog"));
    m_settingsDialog = new SettingsDialog(
        [&program](std::function<void(const QHash<QString, QString> &, const QString &)> done) {
            program.readSettings(std::move(done));
        },
        write, this);
    m_settingsDialog->setObjectName(QStringLiteral("settingsDialog"));
    core::StoreReader &reads = program.reads();
    m_pageListDialog = new PageListDialog(
        [&reads](const QString &domain, std::function<void(core::PageRead)> done) {
            reads.readPages(domain, std::move(done));
        },
        [&reads](const QString &domain, std::function<void(const QString &)> done) {
            reads.pushPages(domain, std::move(done));
        },
        this);
    m_pageListDialog->setObjectName(QStringLiteral("pageListDialog"));

    m_runStatus = std::make_unique<RunStatus>(program, *m_ui->noticeStrip, *m_ui->statusPanel,
                                              *m_ui->runGauge);
    m_exporter = std::make_unique<ResultsExporter>(
        *m_ui->resultsView, *m_ui->resultsModel, *m_ui->trendChart, [this] { return m_listDomain; },
        [this] { return m_chartDomain; });
    m_alerts = std::make_unique<AlertStrip>(program, *m_ui->resultsModel, *m_ui->noticeStrip);
    connectControls();
    // Before the header's state is restored: it has the engines' columns.
    applyEngines(program.settings());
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
    connect(&m_program, &core::Session::rowStored, this,
            toolkit::handler([this](const core::StoredRow &stored) { showStoredRow(stored); }));
    connect(&m_program, &core::Session::failed, m_runStatus.get(), &RunStatus::showFailure);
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
    m_program.setDelay(m_ui->delayBox->value());
    connect(m_ui->delayBox, &QSpinBox::valueChanged, &m_program, &core::Session::setDelay);
    // While a run is busy its buttons are shown unavailable.
    connect(&m_program, &core::Session::busyChanged, this, [this](bool busy) {
        m_ui->queryButton->setEnabled(!busy);
        m_ui->batchButton->setEnabled(!busy);
    });
    // Saved, not yet queried: the heading counts them.
    connect(&m_program.domains(), &QAbstractItemModel::modelReset, this, &MainWindow::showHeading);
    // The list and the settings others change (the command line, the
    // timer, teammates) show within seconds, as their rows do.
    connect(&m_program, &Program::domainsChangedElsewhere, this, [this] {
        if (m_listDomain.isEmpty())
            requestOverview();
    });
    connect(&m_program, &Program::settingsChangedElsewhere, this, [this] {
        applyEngines(m_program.settings());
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
            m_program.stopBatch();
        }
    });
    // Ctrl+F filters the list by domain.
    auto *find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] { showFilter(); });
    connect(m_ui->filterBox, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_ui->shownRows->setFilterFixedString(text);
        showHeading();
    });
    connectReads();
}

void MainWindow::connectReads()
{
    core::StoreReader &reads = m_program.reads();
    connect(&reads, &core::StoreReader::overviewRead, this,
            toolkit::handler([this](const core::Overview &read) { applyOverview(read); }));
    connect(&reads, &core::StoreReader::overviewFailed, this, [this](const QString &text) {
        // A broken store is reported once, not for every domain.
        if (!m_overviewFailureShown)
            toolkit::showMessage(text);
        m_overviewFailureShown = true;
    });
    connect(&reads, &core::StoreReader::historyRead, this,
            toolkit::handler(
                [this](const QString &d, const core::DomainDays &days) { applyDays(d, days); }));
    connect(&reads, &core::StoreReader::historyFailed, this, &MainWindow::daysFailed);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    m_ui->fitHeights(height());
    QWidget::resizeEvent(event);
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

const HistoryRow *MainWindow::shownRow(int row) const
{
    if (row < 0 || row >= m_ui->shownRows->rowCount())
        return nullptr;
    return &m_ui->resultsModel->rows()[m_ui->shownRows->sourceRow(row)];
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
    if (!closeguard::mayClose(m_program)) {
        event->ignore();
        return;
    }
    windowmemory::save(*this, *m_ui);
    QWidget::closeEvent(event);
}

void MainWindow::onQueryClicked()
{
    m_program.startSingle();
}

void MainWindow::onBatchClicked()
{
    // The session decides how the batch runs; the window asks the user
    // what the session asks.
    if (m_program.startBatch(&toolkit::ask) == core::Session::BatchStart::Locked)
        showBatchLocked();
}

void MainWindow::showBatchLocked()
{
    m_ui->noticeStrip->showNotice(
        QStringLiteral("另一个批量查询（另一个窗口或命令行）正在使用这个数据库，"
                       "请等它结束后再试。"));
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
    // Whatever was saved: the engines listed may have changed. Read off
    // this thread, as the dialog's were.
    try {
        applyEngines(m_program.readSettings());
    } catch (const StoreError &) {
        // Told where the list is read; the columns stay as they are.
    }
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
