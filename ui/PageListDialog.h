#pragma once

#include "core/StoreReader.h"
#include "store/PageRecord.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class PageRows;
class QLabel;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

// A domain's pages as its sitemaps list them, with what the engine's last
// check of each found, and the push of those not indexed. The pages are
// read, and pushed, off the window's thread: a push waits on the engine's
// interface for a while, and the window keeps answering meanwhile.
class PageListDialog : public QDialog
{
    Q_OBJECT
public:
    // Reads the domain's pages off the window's thread; `done` is called
    // on it with what was read.
    using Reader =
        std::function<void(const QString &domain, std::function<void(core::PageRead)> done)>;
    // Pushes the domain's pages not indexed with the token as stored, off
    // the window's thread; `done` gets the report in words.
    using Pusher =
        std::function<void(const QString &domain, std::function<void(const QString &report)> done)>;

    // Without a pusher the dialog only lists.
    PageListDialog(Reader read, Pusher push, QWidget *parent = nullptr);
    ~PageListDialog() override;

    // Shows the dialog on `domain`'s pages, read afresh.
    void showDomain(const QString &domain);
    QString domain() const { return m_domain; }
    // Reads the pages again (after a push, or when asked).
    void reload();
    // Reading or pushing is under way.
    bool busy() const { return m_busy > 0; }

    // "只看未收录": only the pages not known to be indexed are listed.
    void setUnindexedOnly(bool only);
    // The pages as listed (filtered and sorted).
    QList<PageRecord> shownPages() const;
    // The selected pages (or every page listed) as tab-separated text under
    // the captions.
    QString copyText() const;
    void copyRows() const;
    QString defaultCsvName() const;
    bool saveCsvTo(const QString &path) const; // false (and told) when it fails
    void saveCsv();                            // asks for the file
    // "推送未收录页面": pushes the domain's pages not indexed, then tells
    // the report and reads the pages again.
    void pushUnindexed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyRead(const QString &domain, core::PageRead read);
    void showSummary();
    void showMenu(const QPoint &at);
    void setBusy(bool busy);

    Reader m_read;
    Pusher m_push;
    QString m_domain;
    int m_busy = 0;
    bool m_pushing = false;
    bool m_hasToken = false;

    PageRows *m_rows = nullptr;
    QSortFilterProxyModel *m_shown = nullptr;
    QLabel *m_summary = nullptr;
    QCheckBox *m_unindexedBox = nullptr;
    QPushButton *m_pushButton = nullptr;
    QPushButton *m_saveButton = nullptr;
    QTableView *m_view = nullptr;
    QLabel *m_status = nullptr;
};
