#include "TForm1.h"

#include "OverviewLoader.h"
#include "Program.h"
#include "query/QueryRunner.h"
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
#include <QShortcut>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QPushButton *makeButton(const char *name, const QString &caption, QWidget *parent, QRect geometry)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setFocusPolicy(Qt::NoFocus); // buttons never take the keyboard focus
    return button;
}

QLabel *makeLabel(const char *name, const QString &text, QWidget *parent, QPoint at)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(at);
    label->adjustSize();
    return label;
}

const char *const CheckCaptions[7] = {"总收录",   "昨日收录", "一周收录", "一月收录",
                                      "一年收录", "百度外链", "首页位置"};
const int CheckLefts[7] = {21, 85, 165, 237, 317, 397, 477};
const int CheckWidths[7] = {76, 84, 76, 84, 76, 76, 76};
const int ColumnWidths[ResultsModel::ColumnCount] = {50, 0, 65, 60, 60, 60, 60, 60, 60, 65, 100};

} // namespace

TForm1::TForm1(Program &program, QWidget *parent) : QWidget(parent), m_program(program)
{
    setWindowTitle(QStringLiteral("OrvaneTalvexaV1.0"));
    resize(802, 665);

    buildTopPanel();
    WebBrowser1 = new BannerPane(this);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    buildList();
    bskng1 = new QProgressBar(this);
    bskng1->setObjectName(QStringLiteral("bskng1"));
    bskng1->setRange(0, 100);
    bskng1->setValue(0);
    bskng1->setTextVisible(false);
    bskng1->setFixedHeight(20);
    buildChartArea();
    Notice = new NoticeStrip(this);

    Form2 = new TForm2(program.domains(), program.writer(), this);
    Form2->setObjectName(QStringLiteral("Form2"));
    Settings = new SettingsDialog([&program]() -> ResultStore & { return program.store(); },
                                  [&program]() -> StoreWriter & { return program.writer(); }, this);
    Settings->setObjectName(QStringLiteral("Settings"));

    m_runStatus =
        std::make_unique<RunStatus>(program.runner(), *Notice, *bsSkinStatusPanel1, *bskng1);
    m_exporter = std::make_unique<ResultsExporter>(
        *lv1, *lv1Rows, *Chart1, [this] { return m_listDomain; }, [this] { return m_chartDomain; });
    m_overview = std::make_unique<OverviewLoader>(
        program.options().storePath,
        [this](QList<ShouluRow> rows) { applyOverview(std::move(rows)); },
        [this](const QString &text) {
            // A broken store is reported once, not for every domain.
            if (!m_overviewFailureShown)
                toolkit::showMessage(text);
            m_overviewFailureShown = true;
        });
    connectProgram();
    setToolTips();

    // Five bands; only the list takes up a change of the window's height.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bspanel1);
    layout->addWidget(WebBrowser1);
    layout->addWidget(lv1, 1);
    layout->addWidget(bskng1);
    layout->addWidget(chartArea);
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate()
{
    lv1->setShowGrid(true);
    if (m_program.options().bannerUrl.isValid())
        WebBrowser1->showBanner(m_program.options().bannerUrl);
}

void TForm1::buildTopPanel()
{
    bspanel1 = new QFrame(this);
    bspanel1->setObjectName(QStringLiteral("bspanel1"));
    bspanel1->setFrameShape(QFrame::StyledPanel);
    bspanel1->setFixedHeight(57);

    lbl1 = makeLabel("lbl1", QStringLiteral("选择/输入域名"), bspanel1, {19, 15});
    cbb1 = new QComboBox(bspanel1);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    cbb1->setEditable(true);
    cbb1->setInsertPolicy(QComboBox::NoInsert);
    cbb1->setMaxVisibleItems(8);
    cbb1->setGeometry(104, 11, 273, 20);
    cbb1->completer()->setCompletionMode(QCompleter::InlineCompletion);
    cbb1->completer()->setCaseSensitivity(Qt::CaseInsensitive);

    bsSkinXFormButton1 =
        makeButton("bsSkinXFormButton1", QStringLiteral("查询"), bspanel1, {384, 10, 73, 22});
    bsSkinXFormButton2 =
        makeButton("bsSkinXFormButton2", QStringLiteral("批量查询"), bspanel1, {464, 10, 73, 22});
    bsSkinXFormButton3 =
        makeButton("bsSkinXFormButton3", QStringLiteral("历史记录"), bspanel1, {544, 10, 73, 22});
    btn2 = makeButton("btn2", QStringLiteral("域名列表"), bspanel1, {624, 10, 81, 21});
    connect(bsSkinXFormButton1, &QPushButton::clicked, this,
            toolkit::handler([this](bool) { bsSkinXFormButton1Click(); }));
    connect(bsSkinXFormButton2, &QPushButton::clicked, this,
            toolkit::handler([this](bool) { bsSkinXFormButton2Click(); }));
    connect(bsSkinXFormButton3, &QPushButton::clicked, this,
            toolkit::handler([this](bool) { bsSkinXFormButton3Click(); }));
    connect(btn2, &QPushButton::clicked, this, toolkit::handler([this](bool) { btn2Click(); }));

    bsSkinStdLabel3 = makeLabel("bsSkinStdLabel3", QStringLiteral("延时"), bspanel1, {716, 14});
    bsSkinSpinEdit1 = new DelaySpinBox(bspanel1);
    bsSkinSpinEdit1->setObjectName(QStringLiteral("bsSkinSpinEdit1"));
    bsSkinSpinEdit1->setGeometry(744, 10, 35, 20);
    bsSkinSpinEdit1->setRange(1, 60);
    bsSkinSpinEdit1->setValue(2);
    bsSkinSpinEdit1->setSingleStep(1);
    bsSkinSpinEdit1->setButtonSymbols(QAbstractSpinBox::NoButtons);
    bsSkinStdLabel2 = makeLabel("bsSkinStdLabel2", QStringLiteral("秒"), bspanel1, {782, 14});
    // Under the delay box, right of the note: it moves none of the other
    // controls.
    settingsButton =
        makeButton("settingsButton", QStringLiteral("设置…"), bspanel1, {716, 33, 73, 21});
    connect(settingsButton, &QPushButton::clicked, this,
            toolkit::handler([this](bool) { settingsButtonClick(); }));

    lbl2 = new QLabel(QStringLiteral("注意：www.example.com和example.com查询结果不同，"
                                     "请不要输入http://和\"/\",\"\\\"。"),
                      bspanel1);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    lbl2->move(104, 36);
    lbl2->adjustSize(); // at least 377 wide; never cut short
    lbl2->resize(qMax(377, lbl2->width()), lbl2->height());
    lbl2->setStyleSheet(QStringLiteral("color: #8a4b08;"));
}

void TForm1::buildList()
{
    lv1Rows = new ResultsModel(this);
    lv1 = new QTableView(this);
    lv1->setObjectName(QStringLiteral("lv1"));
    lv1->setModel(lv1Rows);
    lv1->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv1->setSelectionMode(QAbstractItemView::SingleSelection);
    lv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv1->setWordWrap(false);
    lv1->setTextElideMode(Qt::ElideNone);
    lv1->setShowGrid(false); // switched on by FormCreate
    lv1->verticalHeader()->hide();
    lv1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lv1->verticalHeader()->setDefaultSectionSize(22);
    lv1->verticalHeader()->setMinimumSectionSize(20);
    for (int c = 0; c < ResultsModel::ColumnCount; ++c) {
        if (ColumnWidths[c] > 0)
            lv1->horizontalHeader()->resizeSection(c, ColumnWidths[c]);
    }
    lv1->horizontalHeader()->setSectionResizeMode(ResultsModel::Domain, QHeaderView::Stretch);
    lv1->horizontalHeader()->setHighlightSections(false);
    connect(
        lv1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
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
}

void TForm1::buildChartArea()
{
    chartArea = new QWidget(this);
    chartArea->setObjectName(QStringLiteral("chartArea"));
    chartArea->setFixedHeight(261);

    bsSkinPanel1 = new QFrame(chartArea);
    bsSkinPanel1->setObjectName(QStringLiteral("bsSkinPanel1"));
    bsSkinPanel1->setFixedHeight(29);
    for (int i = 0; i < 7; ++i) {
        auto *box = new QCheckBox(QString::fromUtf8(CheckCaptions[i]), bsSkinPanel1);
        box->setObjectName(QStringLiteral("bsSkinCheckRadioBox%1").arg(i + 1));
        box->setGeometry(CheckLefts[i], 3, CheckWidths[i], 25);
        box->setFocusPolicy(Qt::NoFocus);
        box->setChecked(i == 0);
        box->setVisible(i != 6);
        connect(box, &QCheckBox::clicked, this,
                toolkit::handler([this](bool) { bsSkinCheckRadioBox1Click(); }));
        bsSkinCheckRadioBox[i] = box;
    }

    Chart1 = new TrendChart(chartArea);
    Chart1->setObjectName(QStringLiteral("Chart1"));

    bsSkinStatusBar1 = new QFrame(chartArea);
    bsSkinStatusBar1->setObjectName(QStringLiteral("bsSkinStatusBar1"));
    bsSkinStatusBar1->setFixedHeight(21);
    // Panels at fixed places; what does not fit the window is cut off.
    bsSkinStatusPanel1 = new QLabel(bsSkinStatusBar1);
    bsSkinStatusPanel1->setObjectName(QStringLiteral("bsSkinStatusPanel1"));
    bsSkinStatusPanel1->setGeometry(0, 0, 561, 21);
    bsSkinStatusPanel2 = new QLabel(
        QStringLiteral("Orvane 出品 · ") + QLatin1String(Program::MakerHost), bsSkinStatusBar1);
    bsSkinStatusPanel2->setObjectName(QStringLiteral("bsSkinStatusPanel2"));
    bsSkinStatusPanel2->setGeometry(561, 0, 384, 21);
    for (QLabel *panel : {bsSkinStatusPanel1, bsSkinStatusPanel2}) {
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        panel->setIndent(4);
    }

    auto *layout = new QVBoxLayout(chartArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bsSkinPanel1);
    layout->addWidget(Chart1, 1);
    layout->addWidget(bsSkinStatusBar1);
}

void TForm1::connectProgram()
{
    QueryRunner &runner = m_program.runner();
    connect(&m_program, &Program::rowsChanged, this, &TForm1::requestOverview);
    connect(&m_program, &Program::failed, m_runStatus.get(), &RunStatus::showFailure);
    domainbox::bind(*cbb1, m_program.domains());
    runner.setDelay(bsSkinSpinEdit1->value());
    connect(bsSkinSpinEdit1, &QSpinBox::valueChanged, &runner, &QueryRunner::setDelay);
    // While a run is busy its buttons are shown unavailable.
    connect(&runner, &QueryRunner::busyChanged, this, [this](bool busy) {
        bsSkinXFormButton1->setEnabled(!busy);
        bsSkinXFormButton2->setEnabled(!busy);
    });
    connect(Notice, &NoticeStrip::retryClicked, this,
            toolkit::handler([this] { retryNotObtained(); }));
    connect(WebBrowser1, &BannerPane::documentComplete, this,
            toolkit::handler([this] { WebBrowser1DocumentComplete(); }));
    WebBrowser1->installEventFilter(this);
    lv1->installEventFilter(this);
    // Esc stops a batch; Enter in the domain box queries it.
    auto *settings = new QShortcut(QKeySequence(QStringLiteral("Ctrl+,")), this);
    connect(settings, &QShortcut::activated, this,
            toolkit::handler([this] { settingsButtonClick(); }));
    auto *stop = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(stop, &QShortcut::activated, &runner, &QueryRunner::stopBatch);
    connect(cbb1->lineEdit(), &QLineEdit::returnPressed, this,
            toolkit::handler([this] { bsSkinXFormButton1Click(); }));
    lv1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(lv1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { showListMenu(at); });
    Chart1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Chart1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { showChartMenu(at); });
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
    const QModelIndex index = lv1->indexAt(at);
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
    menu.exec(lv1->viewport()->mapToGlobal(at));
}

void TForm1::showChartMenu(const QPoint &at)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("复制图片"), this,
                   toolkit::handler([this] { m_exporter->copyChart(); }));
    menu.addAction(QStringLiteral("保存图片…"), this,
                   toolkit::handler([this] { m_exporter->saveChart(this); }));
    menu.exec(Chart1->mapToGlobal(at));
}

void TForm1::queryRow(int row)
{
    if (row < 0 || row >= lv1Rows->rows().size())
        return;
    cbb1->setEditText(lv1Rows->rows()[row].domain);
    bsSkinXFormButton1Click();
}

void TForm1::historyOfRow(int row)
{
    if (row < 0 || row >= lv1Rows->rows().size())
        return;
    cbb1->setEditText(lv1Rows->rows()[row].domain);
    bsSkinXFormButton3Click();
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // The strip lies exactly over the banner band.
    if (watched == WebBrowser1 &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        Notice->setGeometry(WebBrowser1->geometry());
    // Ctrl+C copies rows, not the one cell the view would copy.
    if (watched == lv1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
        toolkit::guarded([this] { m_exporter->copyRows(); });
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TForm1::setToolTips()
{
    cbb1->setToolTip(QStringLiteral("要查询的域名；按回车开始查询。下拉列表是已保存的域名"));
    bsSkinXFormButton1->setToolTip(QStringLiteral("查询框中的域名（回车）"));
    bsSkinXFormButton2->setToolTip(QStringLiteral("按延时逐个查询列表中的所有域名"));
    bsSkinXFormButton3->setToolTip(QStringLiteral("列出框中域名每天的结果，并画出走势图"));
    btn2->setToolTip(QStringLiteral("编辑要批量查询的域名列表"));
    bsSkinSpinEdit1->setToolTip(QStringLiteral("批量查询时两个域名之间多等的秒数（1～60）"));
    settingsButton->setToolTip(QStringLiteral("查询方式和浏览器标识（Ctrl+,）"));
    lv1->setToolTip(QStringLiteral("查询结果；红色的数字未能取得，指向它可看原因"));
    bskng1->setToolTip(QStringLiteral("已返回的查询结果数"));
    for (int i = 0; i < 6; ++i)
        bsSkinCheckRadioBox[std::size_t(i)]->setToolTip(
            QStringLiteral("在走势图中显示或隐藏“%1”").arg(QString::fromUtf8(CheckCaptions[i])));
    WebBrowser1->setToolTip(QString());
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
    QWidget::closeEvent(event);
}

void TForm1::LoadShoulu(const QString &d)
{
    try {
        lv1Rows->clear();
    } catch (...) {
        toolkit::showMessage(QStringLiteral("清空出错"));
    }
    QList<ShouluRow> rows =
        d.isEmpty() ? m_program.store().latestRows() : m_program.store().dayHistory(d);
    m_listDomain = d;
    if (rows.isEmpty())
        return;
    Chart1->clearPoints();
    lv1Rows->setRows(std::move(rows));
    if (!d.isEmpty())
        updateChat(d);
}

void TForm1::requestOverview()
{
    if (m_overview)
        m_overview->request();
}

bool TForm1::overviewPending() const
{
    return m_overview && m_overview->busy();
}

void TForm1::applyOverview(QList<ShouluRow> rows)
{
    m_overviewFailureShown = false;
    if (m_retryWanted) {
        m_retryWanted = false;
        const QStringList domains =
            retrychoice::domainsNotObtained(rows, m_program.domains().items());
        if (domains.isEmpty())
            Notice->showNotice(QStringLiteral("列表中没有未取得结果的域名。"));
        else if (!m_program.runner().run().Busy && lockBatch())
            m_program.runner().startBatch(domains);
    }
    m_listDomain.clear();
    lv1Rows->clear();
    if (rows.isEmpty())
        return;
    Chart1->clearPoints();
    lv1Rows->setRows(std::move(rows));
}

void TForm1::updateChat(const QString &d)
{
    if (d.isEmpty())
        return;
    try {
        const QList<ShouluRow> rows = m_program.store().chartRows(d);
        if (!rows.isEmpty()) {
            Chart1->clearPoints();
            // Oldest day first, at x = 0.
            int i = 0;
            for (auto it = rows.crbegin(); it != rows.crend(); ++it)
                Chart1->appendPoint(i++, *it);
            Chart1->fitAxes();
        }
        Chart1->setTitleDomain(d);
        m_chartDomain = d;
        updateChatline();
    } catch (...) {
        // The chart is a view: a failure to refresh it is not reported.
    }
}

void TForm1::updateChatline()
{
    for (int p = 0; p < TrendChart::SeriesCount; ++p) {
        try {
            Chart1->setSeriesActive(p, bsSkinCheckRadioBox[p]->isChecked());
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
    if (!m_program.runner().run().Busy && lockBatch())
        m_program.runner().startBatch();
}

bool TForm1::lockBatch()
{
    if (m_program.tryLockBatch())
        return true;
    Notice->showNotice(QStringLiteral("另一个批量查询（另一个窗口或命令行）正在使用这个数据库，"
                                      "请等它结束后再试。"));
    return false;
}

void TForm1::Timer1Timer()
{
    m_program.runner().tick();
}

void TForm1::bsSkinXFormButton3Click()
{
    LoadShoulu(cbb1->currentText());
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

void TForm1::lv1SelectItem(int row, bool)
{
    if (row >= 0 && row < lv1Rows->rows().size())
        updateChat(lv1Rows->rows()[row].domain);
}

void TForm1::bsSkinCheckRadioBox1Click()
{
    updateChatline();
}

void TForm1::WebBrowser1DocumentComplete()
{
    WebBrowser1->applyFlushLayout();
}
