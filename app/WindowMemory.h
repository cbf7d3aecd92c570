#pragma once

#include "query/Engine.h"

class QWidget;
struct MainWindowUi;

// What the user set up in the main window, remembered per user (not per
// store) between starts: the delay, the ticked lines, the window's
// geometry, the list's column widths and sort order, the chart's range,
// the engine the change follows.
namespace windowmemory {

// True when the window's geometry was restored (it is not centred then).
bool restore(QWidget &window, MainWindowUi &ui);
void save(const QWidget &window, const MainWindowUi &ui);
// The engine the change column follows, kept as soon as it is chosen:
// Baidu until one is.
Engine changeEngine();
void saveChangeEngine(Engine engine);

} // namespace windowmemory
