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

// "设置": the store's settings, each with a short explanation. Saving
// writes them to the store, so that the command line and the daily timer
// ask the same way; a bad value is refused in place, saying why, and so is
// a stored one that is not in effect. Keys and passwords are shown as ****
// and kept unless a new one is typed. Values are read and written off the
// window's thread, so a store another program holds keeps the dialog
// waiting, not the window.
class SettingsDialog : public QDialog
{
    Q_OBJECT
public:
    // Reads the stored settings off the window's thread; `done` gets them,
    // or the store's words when they could not be read.
    using Read = std::function<void(
        std::function<void(const QHash<QString, QString> &stored, const QString &failure)> done)>;
    // Runs the work on a connection of its own and waits for it; the
    // store's words when it threw.
    using Write = std::function<QString(std::function<void(Store &)> work)>;
    SettingsDialog(Read read, Write write, QWidget *parent = nullptr);

    // Fills the fields from the store, once read: meanwhile the fields
    // wait, and closing leaves nothing unsaved.
    void load();
    bool loading() const { return m_loading; }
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
    void showStored(const QHash<QString, QString> &stored);

    Read m_read;
    Write m_write;
    QDialogButtonBox *m_buttons = nullptr;
    QTabWidget *m_pages = nullptr;
    bool m_saving = false;
    bool m_loading = false;
    QList<QWidget *> m_fields;
    QList<QLabel *> m_problems;
    QHash<QString, QString> m_stored; // as loaded, secrets whole
    QStringList m_loaded;             // the fields as loaded
};
