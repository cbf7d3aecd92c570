#pragma once

#include "query/Engine.h"

#include <QList>

#include <array>

class BannerPane;
class NoticeStrip;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableView;
class QWidget;
class ResultsModel;
class ShownRows;
class TrendChart;

// The main window's controls and their layout: built by setupUi, wired by
// the window. Tests find the controls by their object names.
struct MainWindowUi
{
    // Baidu's seven lines, then 360's and Sogou's totals, then the pages
    // indexed.
    static constexpr int CheckCount = 10;
    static constexpr int FirstHeight = 665;
    static constexpr int ChartHeight = 261;

    // Builds every control as a child of `form`, with its object name and
    // tooltip, in five bands of which only the list takes up a change of
    // the window's height.
    void setupUi(QWidget *form);
    // Puts the change column beside the total (after a header state is
    // restored, too).
    void placeChangeColumn();
    // The controls of the engines listed beside Baidu: their columns'
    // widths, their total's tick, the change box's choices.
    void showEngines(const QList<Engine> &engines);
    // The page coverage's column width and its line's tick, while the
    // store keeps pages.
    void showCoverage(bool shown);
    // The chart's band for a window `formHeight` high.
    void fitHeights(int formHeight);

    QFrame *topPanel = nullptr;
    QLabel *domainLabel = nullptr;
    QComboBox *domainBox = nullptr;
    QPushButton *queryButton = nullptr;
    QPushButton *batchButton = nullptr;
    QPushButton *historyButton = nullptr;
    QPushButton *domainListButton = nullptr;
    QLabel *delayLabel = nullptr;
    QSpinBox *delayBox = nullptr;
    QLabel *secondsLabel = nullptr;
    QLabel *domainNote = nullptr;
    // "设置…" (Ctrl+,): how the engine is asked, kept in the store.
    QPushButton *settingsButton = nullptr;
    BannerPane *bannerView = nullptr;
    // Over the banner band while a run has something to say.
    NoticeStrip *noticeStrip = nullptr;
    // Above the list: what it shows, and the way back to the overview.
    QFrame *listHeading = nullptr;
    QLabel *listTitle = nullptr;
    QPushButton *backButton = nullptr;
    // "页面收录…": the history's domain's pages, while the store keeps
    // pages.
    QPushButton *pagesButton = nullptr;
    // In the heading band while the list is filtered (Ctrl+F).
    QLineEdit *filterBox = nullptr;
    // "变化：百度 / 360 / 搜狗": whose total the change column follows;
    // shown when an engine is listed beside Baidu.
    QComboBox *changeEngineBox = nullptr;
    QTableView *resultsView = nullptr;
    // Over an empty overview: what to do first.
    QLabel *emptyListNote = nullptr;
    ResultsModel *resultsModel = nullptr;
    ShownRows *shownRows = nullptr; // what resultsView shows: resultsModel sorted and filtered

    QProgressBar *runGauge = nullptr;
    QWidget *chartArea = nullptr;
    QFrame *figurePanel = nullptr;
    std::array<QCheckBox *, CheckCount> figureChecks{};
    QComboBox *chartRange = nullptr; // 30, 90 or 365 days
    TrendChart *trendChart = nullptr;
    QFrame *statusBar = nullptr;
    QLabel *statusPanel = nullptr;
    QLabel *makerPanel = nullptr;

private:
    void buildTopPanel(QWidget *form);
    void buildHeading(QWidget *form);
    void buildList(QWidget *form);
    void buildChartArea(QWidget *form);
    void setToolTips();
    // The engines' ticks and the pages' side by side after Baidu's, and
    // the range box after them.
    void placeTicks();
};
