#pragma once

#include <QDialog>
#include <QHash>
#include <QStringList>

#include <functional>

class QLabel;
class QWidget;
class QDialogButtonBox;
class QTabWidget;
class Store;
class StoreWriter;

// "设置": the store's settings, each with a short explanation. Saving
// writes them to the store, so that the command line and the daily timer
// ask the same way; a bad value is refused in place, saying why, and so is
// a stored one that is not in effect. Keys and passwords are shown as ****
// and kept unless a new one is typed. Values are read from the window's
// connection and written by its store writer, so a store another program
// holds keeps the dialog waiting, not the window.
class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    SettingsDialog(std::function<Store &()> store, std::function<StoreWriter &()> writer,
                   QWidget *parent = nullptr);

    // Fills the fields from the store.
    void load();
    // Checks every field; on success writes them and closes. False (and
    // the reasons shown beside the fields) when a value is refused, and
    // when the store refused the write (told in a message).
    bool save();
    // Not while a save is under way: it ends by itself. With edits not
    // saved, asks first whether to save them, drop them or stay.
    void reject() override;

    // The field of a setting (a QComboBox for a choice, else a QLineEdit)
    // and the text that says why its value was refused.
    QWidget *field(const QString &name) const;
    QLabel *problemLabel(const QString &name) const;

private:
    QString value(int entry) const;
    // What the field holds as typed, secrets still masked.
    QString fieldText(int entry) const;
    void setValue(int entry, const QString &value);
    QStringList fieldTexts() const;
    // Turns to the field's page and puts the focus in it.
    void showField(int entry);

    std::function<Store &()> m_store;
    std::function<StoreWriter &()> m_writer;
    QDialogButtonBox *m_buttons = nullptr;
    QTabWidget *m_pages = nullptr;
    bool m_saving = false;
    QList<QWidget *> m_fields;
    QList<QLabel *> m_problems;
    QHash<QString, QString> m_stored; // as loaded, secrets whole
    QStringList m_loaded;             // the fields as loaded
};
