#pragma once

#include "DomainList.h"

#include <QStringListModel>

// The saved domain list and the domain typed for a single query, owned by
// the application. The window's domain box and the list dialog are views of
// it; the runs read it.
class DomainListModel : public QStringListModel, public DomainList
{
    Q_OBJECT
public:
    explicit DomainListModel(QObject *parent = nullptr) : QStringListModel(parent) {}

    QString text() const override { return m_text; }
    void setText(const QString &text) override
    {
        if (text == m_text)
            return;
        m_text = text;
        emit textChanged(m_text);
    }
    QStringList items() const override { return stringList(); }
    void setItems(const QStringList &items) override
    {
        // A view showing the new first item must not take the typed text.
        const QString typed = m_text;
        setStringList(items);
        setText(typed);
    }

signals:
    void textChanged(const QString &text);

private:
    QString m_text;
};
