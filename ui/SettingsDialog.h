#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QWidget;
class ResultStore;

// "设置": the store's settings, each with a short explanation. Saving
// writes them to the store, so that the command line and the daily timer
// ask the same way; a bad value is refused in place, saying why.
class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    explicit SettingsDialog(std::function<ResultStore &()> store, QWidget *parent = nullptr);

    // Fills the fields from the store.
    void load();
    // Checks every field; on success writes them and closes. False (and
    // the reasons shown beside the fields) when a value is refused.
    bool save();

    // The field of a setting (a QComboBox for a choice, else a QLineEdit)
    // and the text that says why its value was refused.
    QWidget *field(const QString &name) const;
    QLabel *problemLabel(const QString &name) const;

private:
    QString value(int entry) const;
    void setValue(int entry, const QString &value);

    std::function<ResultStore &()> m_store;
    QList<QWidget *> m_fields;
    QList<QLabel *> m_problems;
};
