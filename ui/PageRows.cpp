/*
 * Serves the page list's table from the pages last handed to setPages, one row per PageRecord. The
 * cell texts and captions come from pagecells, and this model adds only the colours, alignment,
 * tooltips and the value a filter matches on. setPages swaps the whole list inside a model reset,
 * so a view, and any proxy over it, reads every row again. The FilterRole value is
 * notIndexedMark() for pages pagecells counts as unindexed and an empty string for the others, so
 * a proxy filtering on that role keeps only the former.
 */
#include "PageRows.h"

#include "store/PageCells.h"

#include <QColor>

void PageRows::setPages(QList<PageRecord> pages)
{
    // The reset brackets the move, so no view ever asks for a row that existed only in the old
    // list.
    beginResetModel();
    m_pages = std::move(pages);
    endResetModel();
}

int PageRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_pages.size());
}

int PageRows::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : pagecells::ColumnCount;
}

QVariant PageRows::data(const QModelIndex &index, int role) const
{
    // An index kept from before a setPages that shortened the list can still arrive here; such a
    // row answers an empty QVariant rather than reading past the list.
    if (!index.isValid() || index.row() >= m_pages.size())
        return {};
    const PageRecord &page = m_pages[index.row()];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        // value() gives an empty string for a column past the cells pagecells returns, instead of
        // failing.
        return pagecells::cells(page).value(column);
    case FilterRole:
        return pagecells::unindexed(page) ? notIndexedMark() : QString();
    case Qt::ToolTipRole:
        return toolTip(page, column);
    case Qt::ForegroundRole:
        // Pages the sitemaps no longer list are kept, greyed out.
        if (!page.inSitemap)
            return QColor(0x80, 0x80, 0x80);
        // The grey test comes first, so a page the sitemaps no longer list stays grey even in the
        // State column, whatever its state.
        if (column == pagecells::State && page.state == PageState::NotIndexed)
            return QColor(0xB0, 0x00, 0x20);
        if (column == pagecells::State && page.state == PageState::Indexed)
            return QColor(0x1B, 0x7F, 0x2A);
        return {};
    case Qt::TextAlignmentRole:
        // Only the address is left-aligned; every other column is centred.
        return int((column == pagecells::Address ? Qt::AlignLeft : Qt::AlignHCenter) |
                   Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant PageRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return pagecells::captions().value(section);
    return {};
}

QVariant PageRows::toolTip(const PageRecord &page, int column)
{
    QString text;
    if (column == pagecells::Address)
        text = pagecells::cells(page).value(pagecells::Address);
    else if (column == pagecells::State && !page.inSitemap)
        // What the last check found stays known, out of the counts.
        text = QStringLiteral("最后一次检查：") + pagecells::stateWord(page.state);
    else if (column == pagecells::State && pagecells::droppedOut(page))
        // When it dropped out: the last day it was seen and the check
        // that no longer found it.
        text = QStringLiteral("曾收录（%1 至 %2），%3 检查时已查不到")
                   .arg(page.firstIndexed.toString(Qt::ISODate),
                        page.lastIndexed.toString(Qt::ISODate),
                        page.checkedAt.date().toString(Qt::ISODate));
    else if (column == pagecells::State)
        text = page.detail;
    else if (column == pagecells::Checked && page.checkedAt.isValid())
        text = page.checkedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    else if (column == pagecells::Pushed && page.pushedAt.isValid())
        text = page.pushedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm ")) + page.pushResult;
    // Whatever the column, a page out of the sitemaps gets this note, on its own line when a text
    // came before it; its State tooltip, for one, reads the last-check line and then the note.
    if (!page.inSitemap)
        text += (text.isEmpty() ? QString() : QStringLiteral("\n")) +
                QStringLiteral("站点地图中已没有这个页面");
    // An empty text becomes an empty QVariant, so the view shows no tooltip at all rather than an
    // empty box.
    return text.isEmpty() ? QVariant() : QVariant(text);
}
