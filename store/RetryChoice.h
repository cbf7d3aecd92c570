#pragma once

#include "HistoryRow.h"

#include <QList>
#include <QStringList>

namespace retrychoice {

// "重查未取得的": the listed domains whose latest row (of `latest`, one
// row per domain) has answers not obtained, in list order, each once.
QStringList domainsNotObtained(const QList<HistoryRow> &latest, const QStringList &list);

} // namespace retrychoice
