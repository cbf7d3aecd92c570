#pragma once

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

// The main window's controls and their layout, by the names and at the
// places the window has always had: built by setupUi, wired by the window.
struct TForm1Ui
{
    static constexpr int CheckCount = 7;
    static constexpr int FirstHeight = 665;
    static constexpr int ChartHeight = 261;

    // Builds every control as a child of `form`, with its object name and
    // tooltip, in five bands of which only the list takes up a change of
    // the window's height.
    void setupUi(QWidget *form);
    // Puts the change column beside the total (after a header state is
    // restored, too).
    void placeChangeColumn();
    // The chart's band for a window `formHeight` high.
    void fitHeights(int formHeight);

    QFrame *bspanel1 = nullptr;
    QLabel *lbl1 = nullptr;
    QComboBox *cbb1 = nullptr;
    QPushButton *bsSkinXFormButton1 = nullptr;
    QPushButton *bsSkinXFormButton2 = nullptr;
    QPushButton *bsSkinXFormButton3 = nullptr;
    QPushButton *btn2 = nullptr;
    QLabel *bsSkinStdLabel3 = nullptr;
    QSpinBox *bsSkinSpinEdit1 = nullptr;
    QLabel *bsSkinStdLabel2 = nullptr;
    QLabel *lbl2 = nullptr;
    // "设置…" (Ctrl+,): how the engine is asked, kept in the store.
    QPushButton *settingsButton = nullptr;
    BannerPane *WebBrowser1 = nullptr;
    // Over the banner band while a run has something to say.
    NoticeStrip *Notice = nullptr;
    // Above the list: what it shows, and the way back to the overview.
    QFrame *listHeading = nullptr;
    QLabel *listTitle = nullptr;
    QPushButton *backButton = nullptr;
    // In the heading band while the list is filtered (Ctrl+F).
    QLineEdit *filterBox = nullptr;
    QTableView *lv1 = nullptr;
    ResultsModel *lv1Rows = nullptr;
    ShownRows *lv1Shown = nullptr; // what lv1 shows: lv1Rows sorted and filtered

    QProgressBar *bskng1 = nullptr;
    QWidget *chartArea = nullptr;
    QFrame *bsSkinPanel1 = nullptr;
    std::array<QCheckBox *, CheckCount> bsSkinCheckRadioBox{};
    QComboBox *chartRange = nullptr; // 30, 90 or 365 days
    TrendChart *Chart1 = nullptr;
    QFrame *bsSkinStatusBar1 = nullptr;
    QLabel *bsSkinStatusPanel1 = nullptr;
    QLabel *bsSkinStatusPanel2 = nullptr;

private:
    void buildTopPanel(QWidget *form);
    void buildHeading(QWidget *form);
    void buildList(QWidget *form);
    void buildChartArea(QWidget *form);
    void setToolTips();
};
