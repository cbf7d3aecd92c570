#pragma once

#include "store/PageRecord.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// The page list's rows: the pages read last, a row each, with what the
// filter "只看未收录" matches on.
class PageRows : public QAbstractTableModel
{
public:
    // The role the filter matches on, and what it holds for the pages not
    // known to be indexed.
    static constexpr int FilterRole = Qt::UserRole + 1;
    static QString notIndexedMark() { return QStringLiteral("not-indexed"); }

    using QAbstractTableModel::QAbstractTableModel;

    void setPages(QList<PageRecord> pages);
    const QList<PageRecord> &pages() const { return m_pages; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    static QVariant toolTip(const PageRecord &page, int column);

    QList<PageRecord> m_pages;
};
