#include "TForm1Ui.h"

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
const int ColumnWidths[ResultsModel::ColumnCount] = {50, 0,  65, 60, 60,  60,
                                                     60, 60, 60, 65, 100, 58};

} // namespace

void TForm1Ui::setupUi(QWidget *form)
{
    form->setWindowTitle(QStringLiteral("OrvaneTalvexaV1.0"));
    form->resize(802, FirstHeight);

    buildTopPanel(form);
    WebBrowser1 = new BannerPane(form);
    WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
    buildHeading(form);
    buildList(form);
    bskng1 = new QProgressBar(form);
    bskng1->setObjectName(QStringLiteral("bskng1"));
    bskng1->setRange(0, 100);
    bskng1->setValue(0);
    bskng1->setTextVisible(false);
    bskng1->setFixedHeight(20);
    buildChartArea(form);
    Notice = new NoticeStrip(form);
    setToolTips();

    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bspanel1);
    layout->addWidget(WebBrowser1);
    layout->addWidget(listHeading);
    layout->addWidget(lv1, 1);
    layout->addWidget(bskng1);
    layout->addWidget(chartArea);
    // Never so small that a control is cut off: the top panel's width, and
    // room for the list's captions and three rows.
    int right = 0;
    for (const QWidget *control : bspanel1->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        right = qMax(right, control->geometry().right() + 1);
    form->setMinimumSize(qMax(right, 802), bspanel1->height() + BannerPane::Height +
                                               listHeading->height() + 90 + bskng1->height() +
                                               chartArea->height());
}

void TForm1Ui::buildTopPanel(QWidget *form)
{
    bspanel1 = new QFrame(form);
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

    // What the box does with what is typed: it cleans, it does not refuse.
    lbl2 = new QLabel(QStringLiteral("注意：www.example.com和example.com查询结果不同；"
                                     "http://、端口、路径等会自动去掉。"),
                      bspanel1);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    lbl2->move(104, 36);
    lbl2->adjustSize(); // at least 377 wide; never cut short
    lbl2->resize(qMax(377, lbl2->width()), lbl2->height());
    lbl2->setStyleSheet(QStringLiteral("color: #8a4b08;"));
}

void TForm1Ui::buildHeading(QWidget *form)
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
    // In the band, not over the list: the captions stay readable.
    filterBox = new QLineEdit(listHeading);
    filterBox->setObjectName(QStringLiteral("filterBox"));
    filterBox->setPlaceholderText(QStringLiteral("筛选域名（Esc 清除）"));
    filterBox->setClearButtonEnabled(true);
    filterBox->setFixedSize(220, listHeading->height() - 4);
    filterBox->hide();
    auto *row = new QHBoxLayout(listHeading);
    row->setContentsMargins(8, 0, 8, 0);
    row->addWidget(listTitle);
    row->addStretch(1);
    row->addWidget(filterBox);
    row->addWidget(backButton);
}

void TForm1Ui::buildList(QWidget *form)
{
    lv1Rows = new ResultsModel(form);
    lv1 = new QTableView(form);
    lv1->setObjectName(QStringLiteral("lv1"));
    lv1Shown = new ShownRows(*lv1Rows, form);
    lv1->setModel(lv1Shown);
    lv1->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv1->setSelectionMode(QAbstractItemView::SingleSelection);
    lv1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv1->setWordWrap(false);
    lv1->setTextElideMode(Qt::ElideNone);
    lv1->setItemDelegateForColumn(ResultsModel::Domain, new ElidedNames(lv1));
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
    placeChangeColumn();
    lv1->horizontalHeader()->setHighlightSections(false);
    // Sorted by a click on a caption; at first in the store's order.
    lv1->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    lv1->setSortingEnabled(true);
}

void TForm1Ui::buildChartArea(QWidget *form)
{
    chartArea = new QWidget(form);
    chartArea->setObjectName(QStringLiteral("chartArea"));
    chartArea->setFixedHeight(ChartHeight);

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
        bsSkinCheckRadioBox[i] = box;
    }

    // Right of the ticks for the lines; the hidden seventh box ends at 553.
    chartRange = new QComboBox(bsSkinPanel1);
    chartRange->setObjectName(QStringLiteral("chartRange"));
    for (int days : TrendChart::Ranges)
        chartRange->addItem(QStringLiteral("最近 %1 天").arg(days), days);
    chartRange->setGeometry(690, 4, 100, 21);
    chartRange->setFocusPolicy(Qt::NoFocus);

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

void TForm1Ui::placeChangeColumn()
{
    // The change is read beside the total whatever state the header had.
    QHeaderView *header = lv1->horizontalHeader();
    header->moveSection(header->visualIndex(ResultsModel::Change),
                        header->visualIndex(ResultsModel::Total) + 1);
}

void TForm1Ui::fitHeights(int formHeight)
{
    // The list and the chart share what the window has beyond its first
    // size, three parts to two.
    chartArea->setFixedHeight(ChartHeight + qMax(0, formHeight - FirstHeight) * 2 / 5);
}

void TForm1Ui::setToolTips()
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
    backButton->setToolTip(QStringLiteral("回到所有域名的最新结果（Esc）"));
    chartRange->setToolTip(QStringLiteral("走势图画出的天数"));
}
