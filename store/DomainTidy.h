#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class Store;

// Names stored before domains were cleaned ("http://www.example.com/a",
// "WWW.EXAMPLE.ORG") kept their rows apart from the clean name's. Merging
// them is shown first and done only when asked, never on its own.
namespace domaintidy {

struct Merge
{
    QString from;
    QString to;
    int rows = 0;
};

struct Plan
{
    QList<Merge> merges;
    QStringList unfixable; // names that are no domain even once cleaned

    bool isEmpty() const { return merges.isEmpty() && unfixable.isEmpty(); }
    // "将合并 2 个名称：\n  http://a.com/ → a.com（12 行）\n…", and what
    // cannot be merged; "没有需要整理的域名名称。" when there is nothing.
    QString text() const;
};

// What merging would do with the names as stored (FileStore::storedNames).
Plan plan(const QList<QPair<QString, int>> &stored);

// Merges every name of the plan, all in one transaction.
void apply(Store &store, const Plan &plan);

} // namespace domaintidy
