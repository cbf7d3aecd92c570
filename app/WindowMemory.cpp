#include "WindowMemory.h"

#include "TForm1Ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QSettings>
#include <QSpinBox>
#include <QTableView>

namespace windowmemory {
namespace {

QSettings windowSettings()
{
    return QSettings(QStringLiteral("Talvexa"), QStringLiteral("window"));
}

} // namespace

bool restore(QWidget &window, TForm1Ui &ui)
{
    bool placed = false;
    const QSettings settings = windowSettings();
    if (window.restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray()))
        placed = true; // where the user left it
    ui.lv1->horizontalHeader()->restoreState(
        settings.value(QStringLiteral("columns")).toByteArray());
    ui.placeChangeColumn();
    if (const int range =
            ui.chartRange->findData(settings.value(QStringLiteral("chartRange")).toInt());
        range >= 0)
        ui.chartRange->setCurrentIndex(range);
    bool isNumber = false;
    const int delay = settings.value(QStringLiteral("delay")).toInt(&isNumber);
    if (isNumber && delay >= ui.bsSkinSpinEdit1->minimum() &&
        delay <= ui.bsSkinSpinEdit1->maximum())
        ui.bsSkinSpinEdit1->setValue(delay);
    if (settings.contains(QStringLiteral("lines"))) {
        const QStringList ticked = settings.value(QStringLiteral("lines")).toStringList();
        for (int i = 0; i < TForm1Ui::CheckCount - 1; ++i)
            ui.bsSkinCheckRadioBox[std::size_t(i)]->setChecked(ticked.contains(QString::number(i)));
    }
    return placed;
}

void save(const QWidget &window, const TForm1Ui &ui)
{
    QSettings settings = windowSettings();
    settings.setValue(QStringLiteral("geometry"), window.saveGeometry());
    settings.setValue(QStringLiteral("columns"), ui.lv1->horizontalHeader()->saveState());
    settings.setValue(QStringLiteral("delay"), ui.bsSkinSpinEdit1->value());
    settings.setValue(QStringLiteral("chartRange"), ui.chartRange->currentData());
    QStringList ticked;
    for (int i = 0; i < TForm1Ui::CheckCount - 1; ++i) {
        if (ui.bsSkinCheckRadioBox[std::size_t(i)]->isChecked())
            ticked << QString::number(i);
    }
    settings.setValue(QStringLiteral("lines"), ticked);
}

} // namespace windowmemory
