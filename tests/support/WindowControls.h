/*
 * Gives tests typed access to the controls of the program's windows by object name. Each accessor
 * goes through find<T>, which searches the window's whole tree of children and ends the test
 * process with qFatal when nothing of that type and name is there. A renamed or retyped control
 * therefore stops the run rather than handing a test a null pointer. The object holds only a
 * reference to the window, and controls() makes one on the spot.
 */
#pragma once

#include "ui/BannerPane.h"
#include "ui/DomainListDialog.h"
#include "ui/NoticeStrip.h"
#include "ui/ResultsModel.h"
#include "ui/SettingsDialog.h"
#include "ui/TrendChart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

// The controls of the program's windows, found as a user's tools find them:
// by their object names. A control that is missing fails the test.
class WindowControls
{
public:
    explicit WindowControls(QWidget &window) : m_window(window) {}

    // findChild matches the type and the object name together, so a control with the right name
    // but another class counts as missing. qFatal aborts the whole process, not just the current
    // test.
    template <typename T> T *find(const QString &name) const
    {
        T *control = m_window.findChild<T *>(name);
        if (!control)
            qFatal("no control %s in %s", qPrintable(name), m_window.metaObject()->className());
        return control;
    }
    // Finds by type alone, whatever the control's object name. This is for windows expected to
    // hold one object of that type; if there are several, findChild picks one.
    template <typename T> T *find() const
    {
        T *control = m_window.findChild<T *>();
        if (!control)
            qFatal("no %s in %s", T::staticMetaObject.className(),
                   m_window.metaObject()->className());
        return control;
    }

    // The main window.
    QFrame *topPanel() const { return find<QFrame>("topPanel"); }
    QLabel *domainLabel() const { return find<QLabel>("domainLabel"); }
    QComboBox *domainBox() const { return find<QComboBox>("domainBox"); }
    QPushButton *queryButton() const { return find<QPushButton>("queryButton"); }
    QPushButton *batchButton() const { return find<QPushButton>("batchButton"); }
    QPushButton *historyButton() const { return find<QPushButton>("historyButton"); }
    QPushButton *domainListButton() const { return find<QPushButton>("domainListButton"); }
    QPushButton *settingsButton() const { return find<QPushButton>("settingsButton"); }
    QSpinBox *delayBox() const { return find<QSpinBox>("delayBox"); }
    QLabel *domainNote() const { return find<QLabel>("domainNote"); }
    BannerPane *bannerView() const { return find<BannerPane>("bannerView"); }
    QLabel *listTitle() const { return find<QLabel>("listTitle"); }
    QPushButton *backButton() const { return find<QPushButton>("backButton"); }
    QPushButton *pagesButton() const { return find<QPushButton>("pagesButton"); }
    QTableView *resultsView() const { return find<QTableView>("resultsView"); }
    // The results model is found by its type, not by a name.
    ResultsModel *resultsModel() const { return find<ResultsModel>(); }
    QProgressBar *runGauge() const { return find<QProgressBar>("runGauge"); }
    QWidget *chartArea() const { return find<QWidget>("chartArea"); }
    QFrame *figurePanel() const { return find<QFrame>("figurePanel"); }
    // i must lie between 0 and 9, the range of names. For example, figureCheck(7) finds
    // "so360TotalCheck", the chart's eighth series.
    QCheckBox *figureCheck(int i) const
    {
        // The chart's lines, in the order of its series.
        static const char *const names[] = {
            "totalCheck", "yesterdayCheck", "weekCheck",       "monthCheck",      "yearCheck",
            "linksCheck", "homePlaceCheck", "so360TotalCheck", "sogouTotalCheck", "pagesCheck"};
        return find<QCheckBox>(QLatin1String(names[i]));
    }
    QComboBox *chartRange() const { return find<QComboBox>("chartRange"); }
    QComboBox *changeEngineBox() const { return find<QComboBox>("changeEngineBox"); }
    TrendChart *trendChart() const { return find<TrendChart>("trendChart"); }
    QFrame *statusBar() const { return find<QFrame>("statusBar"); }
    QLabel *statusPanel() const { return find<QLabel>("statusPanel"); }
    NoticeStrip *noticeStrip() const { return find<NoticeStrip>("noticeStrip"); }
    // The dialogs are found only if they are children of the window the object was built on.
    DomainListDialog *domainListDialog() const
    {
        return find<DomainListDialog>("domainListDialog");
    }
    SettingsDialog *settingsDialog() const { return find<SettingsDialog>("settingsDialog"); }

    // The domain list dialog.
    QPlainTextEdit *domainListEdit() const { return find<QPlainTextEdit>("domainListEdit"); }
    QLabel *lineRuleLabel() const { return find<QLabel>("lineRuleLabel"); }
    QLabel *slashRuleLabel() const { return find<QLabel>("slashRuleLabel"); }
    // Like every accessor, these search below m_window. They find the dialog's controls only when
    // that window is the dialog or one of its ancestors.
    QPushButton *saveButton() const { return find<QPushButton>("saveButton"); }

private:
    // The window is not owned and must outlive this object and every pointer it returned.
    QWidget &m_window;
};

inline WindowControls controls(QWidget &window)
{
    return WindowControls(window);
}
