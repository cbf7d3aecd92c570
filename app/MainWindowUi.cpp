#include "MainWindowUi.h"

#include "Program.h"
#include "ui/BannerPane.h"
#include "ui/DelaySpinBox.h"
#include "ui/NoticeStrip.h"
#include "ui/ResultsModel.h"
#include "ui/TrendChart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Sets a fixed geometry inside the parent; these buttons sit in no layout.
QPushButton *makeButton(const char *name, const QString &caption, QWidget *parent, QRect geometry)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setFocusPolicy(Qt::NoFocus); // buttons never take the keyboard focus
    return button;
}

// adjustSize runs after the text is set, so the label is exactly as wide as its caption.
QLabel *makeLabel(const char *name, const QString &text, QWidget *parent, QPoint at)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(at);
    label->adjustSize();
    return label;
}

// showEngines and showCoverage index figureChecks by TrendChart's line numbers, so position i in
// these tables is chart line i: the 360 and Sogou totals at 7 and 8, the pages line at 9.
const char *const CheckCaptions[MainWindowUi::CheckCount] = {
    "总收录",   "昨日收录", "一周收录", "一月收录", "一年收录",
    "百度外链", "首页位置", "360收录",  "搜狗收录", "页面收录"};
// Named by the figure each line shows.
const char *const CheckNames[MainWindowUi::CheckCount] = {
    "totalCheck", "yesterdayCheck", "weekCheck",       "monthCheck",      "yearCheck",
    "linksCheck", "homePlaceCheck", "so360TotalCheck", "sogouTotalCheck", "pagesCheck"};
// The engines' ticks take the hidden seventh's place on, those listed
// side by side.
const int CheckLefts[MainWindowUi::CheckCount] = {21, 85, 165, 237, 317, 397, 477, 477, 557, 477};
// Widths for the tick at the same position; placeTicks adds them up for the optional ticks.
const int CheckWidths[MainWindowUi::CheckCount] = {76, 84, 76, 84, 76, 76, 76, 80, 84, 80};
// The seventh tick; setVisible(i < HomePlaceCheck) hides it and everything after, and this file
// never shows it again nor gives it a tooltip.
constexpr int HomePlaceCheck = 6;
// A zero width leaves that column's section at the header's default; columns from ColumnCount on
// are engine columns sized by showEngines.
const int ColumnWidths[ResultsModel::ColumnCount] = {50, 0,  65, 60, 60,  60,
                                                     60, 60, 60, 65, 100, 58};
// An engine's figure: "搜狗收录" and "1,234,567" fit.
constexpr int EngineColumnWidth = 62;
// "页面收录" and "12345/50000".
constexpr int CoverageColumnWidth = 70;
// The range box never moves left of this, even with no optional tick shown.
constexpr int ChartRangeLeft = 690;

} // namespace

// setToolTips runs after every control exists, and the minimum size is computed only once all
// heights are fixed.
void MainWindowUi::setupUi(QWidget *form)
{
    form->setWindowTitle(QStringLiteral("OrvaneTalvexaV1.0"));
    form->resize(802, FirstHeight);

    buildTopPanel(form);
    bannerView = new BannerPane(form);
    bannerView->setObjectName(QStringLiteral("bannerView"));
    buildHeading(form);
    buildList(form);
    runGauge = new QProgressBar(form);
    runGauge->setObjectName(QStringLiteral("runGauge"));
    runGauge->setRange(0, 100);
    runGauge->setValue(0);
    runGauge->setTextVisible(false);
    runGauge->setFixedHeight(20);
    buildChartArea(form);
    noticeStrip = new NoticeStrip(form);
    setToolTips();

    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(topPanel);
    layout->addWidget(bannerView);
    layout->addWidget(listHeading);
    layout->addWidget(resultsView, 1);
    layout->addWidget(runGauge);
    layout->addWidget(chartArea);
    // Never so small that a control is cut off: the top panel's width, and
    // room for the list's captions and three rows.
    int right = 0;
    // Each direct child's right edge counts; the settings button at 716 wide 73 ends at 788, so
    // right becomes 789 and the 802 floor wins unless a label reaches further.
    for (const QWidget *control : topPanel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        right = qMax(right, control->geometry().right() + 1);
    // The list's share is the fixed 90; every other term is a fixed height, the chart area's being
    // ChartHeight at this point.
    form->setMinimumSize(qMax(right, 802), topPanel->height() + BannerPane::Height +
                                               listHeading->height() + 90 + runGauge->height() +
                                               chartArea->height());
}

// A band 57 high whose children are placed by coordinates, not by a layout.
void MainWindowUi::buildTopPanel(QWidget *form)
{
    topPanel = new QFrame(form);
    topPanel->setObjectName(QStringLiteral("topPanel"));
    topPanel->setFrameShape(QFrame::StyledPanel);
    topPanel->setFixedHeight(57);

    domainLabel = makeLabel("domainLabel", QStringLiteral("选择/输入域名"), topPanel, {19, 15});
    domainBox = new QComboBox(topPanel);
    domainBox->setObjectName(QStringLiteral("domainBox"));
    domainBox->setEditable(true);
    // Typed text is never added to the drop-down's items.
    domainBox->setInsertPolicy(QComboBox::NoInsert);
    domainBox->setMaxVisibleItems(8);
    domainBox->setGeometry(104, 11, 273, 20);
    // Typing completes in place from the drop-down's items, ignoring case.
    domainBox->completer()->setCompletionMode(QCompleter::InlineCompletion);
    domainBox->completer()->setCaseSensitivity(Qt::CaseInsensitive);

    queryButton = makeButton("queryButton", QStringLiteral("查询"), topPanel, {384, 10, 73, 22});
    batchButton =
        makeButton("batchButton", QStringLiteral("批量查询"), topPanel, {464, 10, 73, 22});
    historyButton =
        makeButton("historyButton", QStringLiteral("历史记录"), topPanel, {544, 10, 73, 22});
    domainListButton =
        makeButton("domainListButton", QStringLiteral("域名列表"), topPanel, {624, 10, 81, 21});

    delayLabel = makeLabel("delayLabel", QStringLiteral("延时"), topPanel, {716, 14});
    delayBox = new DelaySpinBox(topPanel);
    delayBox->setObjectName(QStringLiteral("delayBox"));
    delayBox->setGeometry(744, 10, 35, 20);
    // The delay is 1 to 60 seconds, starting at 2, matching the range its tooltip gives.
    delayBox->setRange(1, 60);
    delayBox->setValue(2);
    delayBox->setSingleStep(1);
    // Without arrows the number fits the 35-pixel box.
    delayBox->setButtonSymbols(QAbstractSpinBox::NoButtons);
    secondsLabel = makeLabel("secondsLabel", QStringLiteral("秒"), topPanel, {782, 14});
    // Under the delay box, right of the note: it moves none of the other
    // controls.
    settingsButton =
        makeButton("settingsButton", QStringLiteral("设置…"), topPanel, {716, 33, 73, 21});

    // What the box does with what is typed: it cleans, it does not refuse.
    domainNote = new QLabel(QStringLiteral("注意：www.example.com和example.com查询结果不同；"
                                           "http://、端口、路径等会自动去掉。"),
                            topPanel);
    domainNote->setObjectName(QStringLiteral("domainNote"));
    domainNote->move(104, 36);
    domainNote->adjustSize(); // at least 377 wide; never cut short
    domainNote->resize(qMax(377, domainNote->width()), domainNote->height());
    domainNote->setStyleSheet(QStringLiteral("color: #8a4b08;"));
}

// A 24-high band: the title on the left, a stretch, then the filter, the change-engine choice, the
// page-list link and the way back; all but the title start hidden.
void MainWindowUi::buildHeading(QWidget *form)
{
    listHeading = new QFrame(form);
    listHeading->setObjectName(QStringLiteral("listHeading"));
    listHeading->setFixedHeight(24);
    listHeading->setStyleSheet(QStringLiteral("#listHeading { background: #f3f6fb; }"));
    listTitle = new QLabel(QStringLiteral("总览"), listHeading);
    listTitle->setTextFormat(Qt::PlainText); // it names a domain from the store
    listTitle->setObjectName(QStringLiteral("listTitle"));
    QFont bold = listTitle->font();
    bold.setBold(true);
    listTitle->setFont(bold);
    backButton = new QPushButton(QStringLiteral("返回总览"), listHeading);
    backButton->setObjectName(QStringLiteral("backButton"));
    backButton->setFocusPolicy(Qt::NoFocus);
    backButton->setFlat(true);
    backButton->setCursor(Qt::PointingHandCursor);
    backButton->setStyleSheet(QStringLiteral("color: #0645ad; text-decoration: underline;"));
    backButton->hide();
    pagesButton = new QPushButton(QStringLiteral("页面收录…"), listHeading);
    pagesButton->setObjectName(QStringLiteral("pagesButton"));
    pagesButton->setFocusPolicy(Qt::NoFocus);
    pagesButton->setFlat(true);
    pagesButton->setCursor(Qt::PointingHandCursor);
    pagesButton->setStyleSheet(QStringLiteral("color: #0645ad; text-decoration: underline;"));
    pagesButton->hide();
    // In the band, not over the list: the captions stay readable.
    filterBox = new QLineEdit(listHeading);
    filterBox->setObjectName(QStringLiteral("filterBox"));
    filterBox->setPlaceholderText(QStringLiteral("筛选域名（Esc 清除）"));
    filterBox->setClearButtonEnabled(true);
    // Four pixels less than the band's 24, so the box fits inside it.
    filterBox->setFixedSize(220, listHeading->height() - 4);
    filterBox->hide();
    changeEngineBox = new QComboBox(listHeading);
    changeEngineBox->setObjectName(QStringLiteral("changeEngineBox"));
    changeEngineBox->setFocusPolicy(Qt::NoFocus);
    changeEngineBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    changeEngineBox->setFixedHeight(listHeading->height() - 4);
    // Baidu's item is always item 0; its data is the Engine value as an int, as for the items
    // showEngines adds.
    changeEngineBox->addItem(QStringLiteral("变化：") + engine::caption(Engine::Baidu),
                             int(Engine::Baidu));
    changeEngineBox->hide();
    auto *row = new QHBoxLayout(listHeading);
    row->setContentsMargins(8, 0, 8, 0);
    row->addWidget(listTitle);
    row->addStretch(1);
    row->addWidget(filterBox);
    row->addWidget(changeEngineBox);
    row->addWidget(pagesButton);
    row->addWidget(backButton);
}

// The view shows shownRows, the proxy over resultsModel, so row numbers from the view are in shown
// order and sorting happens in the proxy.
void MainWindowUi::buildList(QWidget *form)
{
    resultsModel = new ResultsModel(form);
    resultsView = new QTableView(form);
    resultsView->setObjectName(QStringLiteral("resultsView"));
    shownRows = new ShownRows(*resultsModel, form);
    resultsView->setModel(shownRows);
    resultsView->setSelectionBehavior(QAbstractItemView::SelectRows);
    resultsView->setSelectionMode(QAbstractItemView::SingleSelection);
    resultsView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultsView->setWordWrap(false);
    resultsView->setTextElideMode(Qt::ElideNone);
    // Only the domain column shortens long names through its delegate; the view itself elides
    // nothing.
    resultsView->setItemDelegateForColumn(ResultsModel::Domain, new ElidedNames(resultsView));
    resultsView->setShowGrid(false); // switched on by populate
    resultsView->verticalHeader()->hide();
    resultsView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    resultsView->verticalHeader()->setDefaultSectionSize(22);
    resultsView->verticalHeader()->setMinimumSectionSize(20);
    // Zero entries are skipped, leaving those sections at the header's default.
    for (int c = 0; c < ResultsModel::ColumnCount; ++c) {
        if (ColumnWidths[c] > 0)
            resultsView->horizontalHeader()->resizeSection(c, ColumnWidths[c]);
    }
    resultsView->horizontalHeader()->setSectionResizeMode(ResultsModel::Domain,
                                                          QHeaderView::Stretch);
    // Runs after the widths are set; it moves only the visual order, so logical column numbers
    // used by the model stay the same.
    placeChangeColumn();
    resultsView->horizontalHeader()->setHighlightSections(false);
    // Sorted by a click on a caption; at first in the store's order.
    resultsView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    resultsView->setSortingEnabled(true);
    // In the middle of the list's empty space; clicks go to the list.
    emptyListNote = new QLabel(resultsView->viewport());
    emptyListNote->setObjectName(QStringLiteral("emptyListNote"));
    emptyListNote->setAlignment(Qt::AlignCenter);
    emptyListNote->setWordWrap(true);
    emptyListNote->setStyleSheet(QStringLiteral("color: #555; font-size: 14px;"));
    // The note lies over the viewport, so clicks pass through it to the list.
    emptyListNote->setAttribute(Qt::WA_TransparentForMouseEvents);
    emptyListNote->hide();
    // A layout on the viewport keeps the note centred and inset as the list resizes.
    auto *noteLayout = new QVBoxLayout(resultsView->viewport());
    noteLayout->setContentsMargins(24, 12, 24, 12);
    noteLayout->addWidget(emptyListNote);
}

// The area starts at ChartHeight; fitHeights changes that height later.
void MainWindowUi::buildChartArea(QWidget *form)
{
    chartArea = new QWidget(form);
    chartArea->setObjectName(QStringLiteral("chartArea"));
    chartArea->setFixedHeight(ChartHeight);

    figurePanel = new QFrame(chartArea);
    figurePanel->setObjectName(QStringLiteral("figurePanel"));
    figurePanel->setFixedHeight(29);
    for (int i = 0; i < CheckCount; ++i) {
        auto *box = new QCheckBox(QString::fromUtf8(CheckCaptions[i]), figurePanel);
        box->setObjectName(QLatin1String(CheckNames[i]));
        box->setGeometry(CheckLefts[i], 3, CheckWidths[i], 25);
        box->setFocusPolicy(Qt::NoFocus);
        // At first only the total's line is ticked.
        box->setChecked(i == 0);
        // The engines' ticks show once they are listed (showEngines).
        box->setVisible(i < HomePlaceCheck);
        figureChecks[std::size_t(i)] = box;
    }

    // Right of the ticks for the lines; the hidden seventh box ends at 553.
    chartRange = new QComboBox(figurePanel);
    chartRange->setObjectName(QStringLiteral("chartRange"));
    // Each item carries its day count as data.
    for (int days : TrendChart::Ranges)
        chartRange->addItem(QStringLiteral("最近 %1 天").arg(days), days);
    chartRange->setGeometry(ChartRangeLeft, 4, 100, 21);
    chartRange->setFocusPolicy(Qt::NoFocus);

    trendChart = new TrendChart(chartArea);
    trendChart->setObjectName(QStringLiteral("trendChart"));

    statusBar = new QFrame(chartArea);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    statusBar->setFixedHeight(21);
    // Panels at fixed places; what does not fit the window is cut off.
    statusPanel = new QLabel(statusBar);
    statusPanel->setObjectName(QStringLiteral("statusPanel"));
    // Fixed widths: at the first width of 802 the maker panel starting at 561 shows only 241 of
    // its 384 pixels.
    statusPanel->setGeometry(0, 0, 561, 21);
    makerPanel =
        new QLabel(QStringLiteral("Orvane 出品 · ") + QLatin1String(Program::MakerHost), statusBar);
    makerPanel->setObjectName(QStringLiteral("makerPanel"));
    makerPanel->setGeometry(561, 0, 384, 21);
    for (QLabel *panel : {statusPanel, makerPanel}) {
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        panel->setIndent(4);
    }

    auto *layout = new QVBoxLayout(chartArea);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(figurePanel);
    layout->addWidget(trendChart, 1);
    layout->addWidget(statusBar);
}

void MainWindowUi::placeChangeColumn()
{
    // The change is read beside the total whatever state the header had.
    QHeaderView *header = resultsView->horizontalHeader();
    header->moveSection(header->visualIndex(ResultsModel::Change),
                        header->visualIndex(ResultsModel::Total) + 1);
}

// Engine columns are those past ColumnCount; only the 360 and Sogou ticks depend on the list, and
// the change box is rebuilt after them.
void MainWindowUi::showEngines(const QList<Engine> &engines)
{
    for (int c = ResultsModel::ColumnCount; c < resultsModel->columnCount(); ++c)
        resultsView->horizontalHeader()->resizeSection(c, EngineColumnWidth);
    for (const Engine e : {Engine::So360, Engine::Sogou})
        figureChecks[std::size_t(TrendChart::totalLine(e))]->setVisible(engines.contains(e));
    placeTicks();
    // Baidu first, then the engines in the list's order.
    const QSignalBlocker quiet(changeEngineBox);
    // Keeps item 0, Baidu, and drops every engine added before.
    while (changeEngineBox->count() > 1)
        changeEngineBox->removeItem(1);
    for (const Engine e : engines)
        changeEngineBox->addItem(QStringLiteral("变化：") + engine::caption(e), int(e));
    // With Baidu alone there is nothing to choose, so the box is hidden.
    changeEngineBox->setVisible(!engines.isEmpty());
}

// A negative coverage column means the model has none, and only the tick is changed.
void MainWindowUi::showCoverage(bool shown)
{
    if (const int column = resultsModel->coverageColumn(); column >= 0)
        resultsView->horizontalHeader()->resizeSection(column, CoverageColumnWidth);
    figureChecks[std::size_t(TrendChart::PagesLine)]->setVisible(shown);
    placeTicks();
}

// Worked case with all three shown: 360 at 477 wide 80, Sogou at 557 wide 84, pages at 641 wide
// 80, ending at 721; the range box moves to max(690, 727) = 727, and its right edge 826 plus 8
// raises the minimum width to 834.
void MainWindowUi::placeTicks()
{
    int left = CheckLefts[HomePlaceCheck];
    for (const int line : {TrendChart::totalLine(Engine::So360),
                           TrendChart::totalLine(Engine::Sogou), TrendChart::PagesLine}) {
        QCheckBox *box = figureChecks[std::size_t(line)];
        box->move(left, box->y());
        // isHidden reads the tick's own flag, which works before the window is shown, when
        // isVisible would report false for every tick; a hidden tick is moved but takes no room.
        if (!box->isHidden())
            left += box->width();
    }
    chartRange->move(qMax(ChartRangeLeft, left + 6), chartRange->y());
    // Every tick and the range box are seen: with both engines and the
    // pages listed the window is a little wider than at first.
    QWidget *form = chartArea->parentWidget();
    // The minimum width is only ever raised here, never lowered when ticks are hidden again.
    if (const int need = chartRange->geometry().right() + 8; form->minimumWidth() < need)
        form->setMinimumWidth(need);
}

// Example: a window 100 taller than FirstHeight gives the chart area 40 more; the list, stretching
// in the layout, takes the rest. A smaller window leaves the chart at ChartHeight.
void MainWindowUi::fitHeights(int formHeight)
{
    // The list and the chart share what the window has beyond its first
    // size, three parts to two.
    chartArea->setFixedHeight(ChartHeight + qMax(0, formHeight - FirstHeight) * 2 / 5);
}

void MainWindowUi::setToolTips()
{
    domainBox->setToolTip(QStringLiteral("要查询的域名；按回车开始查询。下拉列表是已保存的域名"));
    queryButton->setToolTip(QStringLiteral("查询框中的域名（回车）"));
    batchButton->setToolTip(QStringLiteral("按延时逐个查询列表中的所有域名"));
    historyButton->setToolTip(QStringLiteral("列出框中域名每天的结果，并画出走势图"));
    domainListButton->setToolTip(QStringLiteral("编辑要批量查询的域名列表"));
    delayBox->setToolTip(QStringLiteral("批量查询时两个域名之间多等的秒数（1～60）"));
    settingsButton->setToolTip(QStringLiteral("查询方式和浏览器标识（Ctrl+,）"));
    resultsView->setToolTip(QStringLiteral("查询结果；红色的数字未能取得，指向它可看原因"));
    runGauge->setToolTip(QStringLiteral("已返回的查询结果数"));
    for (int i = 0; i < CheckCount; ++i) {
        // The home-place tick is skipped because it is never shown.
        if (i != HomePlaceCheck)
            figureChecks[std::size_t(i)]->setToolTip(QStringLiteral("在走势图中显示或隐藏“%1”")
                                                         .arg(QString::fromUtf8(CheckCaptions[i])));
    }
    changeEngineBox->setToolTip(QStringLiteral("“变化”一列比较哪个搜索引擎的总收录"));
    bannerView->setToolTip(QString());
    backButton->setToolTip(QStringLiteral("回到所有域名的最新结果（Esc）"));
    chartRange->setToolTip(QStringLiteral("走势图画出的天数"));
    pagesButton->setToolTip(QStringLiteral("这个域名站点地图中的页面和它们的收录情况"));
}
