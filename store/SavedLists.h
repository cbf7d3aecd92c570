#pragma once

#include "SqlPort.h"

#include <QHash>
#include <QString>
#include <QStringList>

// The saved list of domains and the settings, written once for both kinds
// of store over their SqlPort.
namespace savedlists {

// A domain as it is kept: without leading and trailing characters of code
// 32 or below.
QString trimmed(const QString &text);

// Adds the domain, trimmed, unless the list has it (letter case aside).
void addDomain(SqlPort &port, const QString &domain);
void clearDomains(SqlPort &port);
// The list in the order it was saved.
QStringList domains(SqlPort &port);

QHash<QString, QString> settings(SqlPort &port);
void setSetting(SqlPort &port, const QString &name, const QString &value);
void unsetSetting(SqlPort &port, const QString &name);

} // namespace savedlists
