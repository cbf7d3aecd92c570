#pragma once

#include "ui/BannerPane.h"
#include "ui/NoticeStrip.h"
#include "ui/ResultsModel.h"
#include "ui/SettingsDialog.h"
#include "ui/TForm2.h"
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

    template <typename T> T *find(const QString &name) const
    {
        T *control = m_window.findChild<T *>(name);
        if (!control)
            qFatal("no control %s in %s", qPrintable(name), m_window.metaObject()->className());
        return control;
    }
    template <typename T> T *find() const
    {
        T *control = m_window.findChild<T *>();
        if (!control)
            qFatal("no %s in %s", T::staticMetaObject.className(),
                   m_window.metaObject()->className());
        return control;
    }

    // The main window.
    QFrame *bspanel1() const { return find<QFrame>("bspanel1"); }
    QLabel *lbl1() const { return find<QLabel>("lbl1"); }
    QComboBox *cbb1() const { return find<QComboBox>("cbb1"); }
    QPushButton *bsSkinXFormButton1() const { return find<QPushButton>("bsSkinXFormButton1"); }
    QPushButton *bsSkinXFormButton2() const { return find<QPushButton>("bsSkinXFormButton2"); }
    QPushButton *bsSkinXFormButton3() const { return find<QPushButton>("bsSkinXFormButton3"); }
    QPushButton *btn2() const { return find<QPushButton>("btn2"); }
    QPushButton *settingsButton() const { return find<QPushButton>("settingsButton"); }
    QSpinBox *bsSkinSpinEdit1() const { return find<QSpinBox>("bsSkinSpinEdit1"); }
    QLabel *lbl2() const { return find<QLabel>("lbl2"); }
    BannerPane *WebBrowser1() const { return find<BannerPane>("WebBrowser1"); }
    QLabel *listTitle() const { return find<QLabel>("listTitle"); }
    QPushButton *backButton() const { return find<QPushButton>("backButton"); }
    QTableView *lv1() const { return find<QTableView>("lv1"); }
    ResultsModel *lv1Rows() const { return find<ResultsModel>(); }
    QProgressBar *bskng1() const { return find<QProgressBar>("bskng1"); }
    QWidget *chartArea() const { return find<QWidget>("chartArea"); }
    QFrame *bsSkinPanel1() const { return find<QFrame>("bsSkinPanel1"); }
    QCheckBox *bsSkinCheckRadioBox(int i) const
    {
        return find<QCheckBox>(QStringLiteral("bsSkinCheckRadioBox%1").arg(i + 1));
    }
    QComboBox *chartRange() const { return find<QComboBox>("chartRange"); }
    TrendChart *Chart1() const { return find<TrendChart>("Chart1"); }
    QFrame *bsSkinStatusBar1() const { return find<QFrame>("bsSkinStatusBar1"); }
    QLabel *bsSkinStatusPanel1() const { return find<QLabel>("bsSkinStatusPanel1"); }
    NoticeStrip *Notice() const { return find<NoticeStrip>("noticeStrip"); }
    TForm2 *Form2() const { return find<TForm2>("Form2"); }
    SettingsDialog *Settings() const { return find<SettingsDialog>("Settings"); }

    // The domain list dialog.
    QPlainTextEdit *mmo1() const { return find<QPlainTextEdit>("mmo1"); }
    QLabel *bsSkinStdLabel1() const { return find<QLabel>("bsSkinStdLabel1"); }
    QPushButton *btn1() const { return find<QPushButton>("btn1"); }

private:
    QWidget &m_window;
};

inline WindowControls controls(QWidget &window)
{
    return WindowControls(window);
}
