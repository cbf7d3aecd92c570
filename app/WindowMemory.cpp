#include "WindowMemory.h"

#include "MainWindowUi.h"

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

bool restore(QWidget &window, MainWindowUi &ui)
{
    bool placed = false;
    const QSettings settings = windowSettings();
    if (window.restoreGeometry(settings.value(QStringLiteral("geometry")).toByteArray()))
        placed = true; // where the user left it
    ui.resultsView->horizontalHeader()->restoreState(
        settings.value(QStringLiteral("columns")).toByteArray());
    ui.placeChangeColumn();
    if (const int range =
            ui.chartRange->findData(settings.value(QStringLiteral("chartRange")).toInt());
        range >= 0)
        ui.chartRange->setCurrentIndex(range);
    bool isNumber = false;
    const int delay = settings.value(QStringLiteral("delay")).toInt(&isNumber);
    if (isNumber && delay >= ui.delayBox->minimum() && delay <= ui.delayBox->maximum())
        ui.delayBox->setValue(delay);
    if (settings.contains(QStringLiteral("lines"))) {
        const QStringList ticked = settings.value(QStringLiteral("lines")).toStringList();
        for (int i = 0; i < MainWindowUi::CheckCount; ++i)
            ui.figureChecks[std::size_t(i)]->setChecked(ticked.contains(QString::number(i)));
    }
    return placed;
}

void save(const QWidget &window, const MainWindowUi &ui)
{
    QSettings settings = windowSettings();
    settings.setValue(QStringLiteral("geometry"), window.saveGeometry());
    settings.setValue(QStringLiteral("columns"), ui.resultsView->horizontalHeader()->saveState());
    settings.setValue(QStringLiteral("delay"), ui.delayBox->value());
    settings.setValue(QStringLiteral("chartRange"), ui.chartRange->currentData());
    QStringList ticked;
    for (int i = 0; i < MainWindowUi::CheckCount; ++i) {
        if (ui.figureChecks[std::size_t(i)]->isChecked())
            ticked << QString::number(i);
    }
    settings.setValue(QStringLiteral("lines"), ticked);
}

Engine changeEngine()
{
    return engine::fromName(windowSettings().value(QStringLiteral("changeEngine")).toString())
        .value_or(Engine::Baidu);
}

void saveChangeEngine(Engine engine)
{
    windowSettings().setValue(QStringLiteral("changeEngine"), engine::name(engine));
}

} // namespace windowmemory
