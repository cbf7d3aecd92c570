/*
 * Builds a tabbed form from the settings catalogue, with one page per group and one field per
 * entry, and moves values between the fields and the store through the Read and Write callbacks.
 * m_fields and m_problems are filled in catalogue order, so index i in each means catalogue entry
 * i throughout. load has to answer before the fields mean anything, because showStored fills them
 * and records m_loaded, which reject compares against to spot edits. save checks each value and
 * then their combination, and writes everything in one transaction.
 */
#include "SettingsDialog.h"

#include "Toolkit.h"
#include "query/AlertCatalogue.h"
#include "query/ClientSettings.h"
#include "query/SafeText.h"
#include "store/Store.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

SettingsDialog::SettingsDialog(Read read, Write write, QWidget *parent)
    : QDialog(parent), m_read(std::move(read)), m_write(std::move(write))
{
    setWindowTitle(QStringLiteral("设置"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setMinimumWidth(560);

    // One page a group: how the engine is asked, the alerts, where they go.
    auto *pages = m_pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pages"));
    // Pages are keyed by group name. The reference into the hash means a group's page is built on
    // its first entry and reused afterwards, so tabs appear in the order groups first occur in the
    // catalogue.
    QHash<QString, QFormLayout *> forms;
    const QList<settings::Entry> &entries = settings::catalogue();
    for (const settings::Entry &e : entries) {
        const QString group = alertcatalogue::group(e.name);
        QFormLayout *&form = forms[group];
        if (!form) {
            // A page scrolls rather than squeeze its wrapped explanations
            // over its fields when the dialog is shorter than its page.
            auto *scroll = new QScrollArea(pages);
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            auto *page = new QWidget(scroll);
            form = new QFormLayout(page);
            form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
            scroll->setWidget(page);
            pages->addTab(scroll, group);
        }
        QWidget *field = nullptr;
        // Choices give a combo box, a multiline entry gives a plain text edit, and anything else
        // gives a line edit. fieldText and setValue tell them apart the same way.
        if (!e.choices.isEmpty()) {
            auto *box = new QComboBox(this);
            for (qsizetype i = 0; i < e.choices.size(); ++i)
                box->addItem(e.choiceCaptions.value(i, e.choices[i]) + QStringLiteral("（") +
                                 e.choices[i] + QStringLiteral("）"),
                             e.choices[i]);
            field = box;
        } else if (e.multiline) {
            auto *edit = new QPlainTextEdit(this);
            edit->setPlaceholderText(QStringLiteral("每行一个；留空则不用"));
            edit->setTabChangesFocus(true);
            edit->setFixedHeight(edit->fontMetrics().lineSpacing() * 4 + 12);
            // Four lines and no more: the dialog's spare height is not its.
            edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            field = edit;
        } else {
            auto *edit = new QLineEdit(this);
            edit->setClearButtonEnabled(true);
            edit->setPlaceholderText(e.defaultValue.isEmpty() && e.name.startsWith(u"notify.")
                                         ? QStringLiteral("留空则不用")
                                         : QStringLiteral("留空则使用默认值"));
            // A new key is shown only while it is typed; typing replaces
            // the **** that stands for the stored one.
            if (settings::secret(e.name))
                edit->setEchoMode(QLineEdit::PasswordEchoOnEdit);
            field = edit;
        }
        // field() and problemLabel() find fields by this name.
        field->setObjectName(e.name);
        auto *explanation = new QLabel(e.explanation, this);
        explanation->setWordWrap(true);
        explanation->setStyleSheet(QStringLiteral("color: #555;"));
        auto *problem = new QLabel(this);
        problem->setObjectName(e.name + QStringLiteral("Problem"));
        problem->setWordWrap(true);
        problem->setStyleSheet(QStringLiteral("color: #b00020;"));
        problem->hide();

        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(field);
        column->addWidget(problem);
        column->addWidget(explanation);
        form->addRow(e.caption + QStringLiteral("："), column);
        m_fields << field;
        m_problems << problem;
    }

    auto *buttons = m_buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("保存"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    auto *defaults = buttons->addButton(QStringLiteral("恢复默认"), QDialogButtonBox::ResetRole);
    connect(buttons, &QDialogButtonBox::accepted, this, toolkit::handler([this] { save(); }));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Only refills the fields; nothing is stored until save.
    connect(defaults, &QPushButton::clicked, this, [this, &entries](bool) {
        for (int i = 0; i < int(entries.size()); ++i)
            setValue(i, entries[i].defaultValue);
    });

    auto *note = new QLabel(
        QStringLiteral("设置保存在数据库中，命令行和每日定时查询同样使用；正在进行的批量查询"
                       "仍按开始时的设置完成。"),
        this);
    note->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addWidget(note);
    layout->addWidget(buttons);

    // Tall enough for the longest page at the dialog's width, as far as the
    // screen allows; beyond that the page scrolls.
    int tallest = 0;
    for (int i = 0; i < pages->count(); ++i) {
        if (auto *scroll = qobject_cast<QScrollArea *>(pages->widget(i))) {
            QWidget *page = scroll->widget();
            // Each page is measured at the minimum width less 80, which is 480 with the 560 set
            // above. A page whose height depends on its width is asked for that height.
            const int width = minimumWidth() - 80;
            tallest = qMax(tallest, page->hasHeightForWidth() ? page->heightForWidth(width)
                                                              : page->sizeHint().height());
        }
    }
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // Pages get the tallest page's height, capped at two thirds of the screen's available height,
    // or 600 with no screen. A 1040-pixel area caps at 693, so a page needing 900 scrolls.
    const int room = screen ? screen->availableGeometry().height() * 2 / 3 : 600;
    for (int i = 0; i < pages->count(); ++i)
        pages->widget(i)->setMinimumHeight(qMin(tallest, room));
}

// A linear search by object name; a name not in the catalogue gives nullptr.
QWidget *SettingsDialog::field(const QString &name) const
{
    for (QWidget *f : m_fields) {
        if (f->objectName() == name)
            return f;
    }
    return nullptr;
}

QLabel *SettingsDialog::problemLabel(const QString &name) const
{
    for (int i = 0; i < int(m_fields.size()); ++i) {
        if (m_fields[i]->objectName() == name)
            return m_problems[i];
    }
    return nullptr;
}

// A combo gives its data, not its caption. A list is passed through settings::proxyList and joined
// one per line, so fieldTexts compares the normalised form with m_loaded.
QString SettingsDialog::fieldText(int entry) const
{
    if (auto *box = qobject_cast<QComboBox *>(m_fields[entry]))
        return box->currentData().toString();
    if (auto *list = qobject_cast<QPlainTextEdit *>(m_fields[entry]))
        return settings::proxyList(list->toPlainText()).join(u'\n');
    return static_cast<QLineEdit *>(m_fields[entry])->text();
}

// Climbs the parents until one is a tab page, meaning the scroll area, since indexOf gives -1 for
// anything else.
void SettingsDialog::showField(int entry)
{
    for (QWidget *w = m_fields[entry]; w; w = w->parentWidget()) {
        if (const int page = m_pages->indexOf(w); page >= 0) {
            m_pages->setCurrentIndex(page);
            break;
        }
    }
    m_fields[entry]->setFocus();
}

QStringList SettingsDialog::fieldTexts() const
{
    QStringList texts;
    for (int i = 0; i < int(m_fields.size()); ++i)
        texts << fieldText(i);
    return texts;
}

// settings::restored also gets the stored value, which keeps secrets whole, so a field still
// showing the mask can yield the stored secret.
QString SettingsDialog::value(int entry) const
{
    const settings::Entry &e = settings::catalogue()[entry];
    const QString text = settings::restored(e.name, fieldText(entry), m_stored.value(e.name));
    // An emptied field means the default.
    return text.isEmpty() ? e.defaultValue : text;
}

void SettingsDialog::setValue(int entry, const QString &value)
{
    // findData gives -1 for a value not among the choices, and qMax then selects the first item.
    if (auto *box = qobject_cast<QComboBox *>(m_fields[entry]))
        box->setCurrentIndex(qMax(0, box->findData(value)));
    else if (auto *list = qobject_cast<QPlainTextEdit *>(m_fields[entry]))
        list->setPlainText(settings::proxyList(value).join(u'\n'));
    else {
        auto *edit = static_cast<QLineEdit *>(m_fields[entry]);
        edit->setText(value);
        edit->setCursorPosition(0); // the start of a long agent tells most
    }
}

// Fields and buttons stay disabled until the callback runs. A read failure shows its message and
// closes through QDialog::reject, which skips this class's question about unsaved edits.
void SettingsDialog::load()
{
    m_loading = true;
    m_pages->setEnabled(false);
    m_buttons->setEnabled(false);
    m_read([self = QPointer<SettingsDialog>(this)](const QHash<QString, QString> &stored,
                                                   const QString &failure) {
        // The reader may answer after the dialog is gone.
        if (!self)
            return;
        self->m_loading = false;
        self->m_pages->setEnabled(true);
        self->m_buttons->setEnabled(true);
        if (!failure.isEmpty()) {
            toolkit::showMessage(failure);
            self->QDialog::reject();
            return;
        }
        self->showStored(stored);
    });
}

// Each field gets the stored value or the default, shown through settings::shown and
// safetext::printable. A refused value gets its reason, masked and printable, in its problem
// label. A refused choice falls back to the default.
void SettingsDialog::showStored(const QHash<QString, QString> &stored)
{
    m_stored = stored;
    const QList<settings::Entry> &entries = settings::catalogue();
    for (int i = 0; i < int(entries.size()); ++i)
        m_problems[i]->hide();
    QHash<QString, QString> refused;
    for (const settings::Refused &r : settings::refused(m_stored))
        refused.insert(r.name, r.why);
    for (int i = 0; i < int(entries.size()); ++i) {
        const settings::Entry &e = entries[i];
        const QString v = m_stored.value(e.name, e.defaultValue);
        const auto why = refused.constFind(e.name);
        // A value another program stored and that fails its check stays in
        // its field, told, to be corrected; a choice cannot hold it.
        setValue(i, why != refused.constEnd() && !e.choices.isEmpty()
                        ? e.defaultValue
                        : safetext::printable(settings::shown(e.name, v)));
        if (why != refused.constEnd()) {
            m_problems[i]->setText(
                QStringLiteral("数据库中的值未生效（%1），现在使用默认值。请改正或清空。")
                    .arg(safetext::printable(safetext::masked(*why))));
            m_problems[i]->show();
        }
    }
    // The first value not in effect is in sight.
    for (int i = int(entries.size()) - 1; i >= 0; --i) {
        if (refused.contains(entries[i].name))
            showField(i);
    }
    // Taken after the fields are set, so reject compares texts in the same form.
    m_loaded = fieldTexts();
}

// Every field is checked and labelled, but only the first refused one gets its page and the focus.
// The combination is checked only when every single value passes.
bool SettingsDialog::save()
{
    const QList<settings::Entry> &entries = settings::catalogue();
    bool ok = true;
    for (int i = 0; i < int(entries.size()); ++i) {
        const QString problem = settings::problem(entries[i].name, value(i));
        m_problems[i]->setText(problem);
        m_problems[i]->setVisible(!problem.isEmpty());
        if (!problem.isEmpty() && ok) {
            showField(i);
            ok = false;
        }
    }
    if (ok) {
        // Each value may do and still the whole leave no way out.
        QHash<QString, QString> all;
        for (int i = 0; i < int(entries.size()); ++i)
            all.insert(entries[i].name, value(i));
        const QString problem = settings::combinationProblem(all);
        // The combination problem goes beside the entry named "direct", found by its catalogue
        // index.
        const int at =
            int(std::find_if(entries.begin(), entries.end(),
                             [](const settings::Entry &e) { return e.name == u"direct"; }) -
                entries.begin());
        if (!problem.isEmpty() && at < int(entries.size())) {
            m_problems[at]->setText(problem);
            m_problems[at]->show();
            showField(at);
            ok = false;
        }
    }
    // A save already under way is not started again.
    if (!ok || m_saving)
        return false;
    // A default is kept as no value, so it follows the program's.
    QList<std::pair<QString, std::optional<QString>>> values;
    for (int i = 0; i < int(entries.size()); ++i) {
        // A value equal to the default is unset rather than stored. A cleared field comes back
        // from value() as the default, so saving removes its stored setting.
        values.append({entries[i].name, value(i) == entries[i].defaultValue
                                            ? std::nullopt
                                            : std::optional<QString>(value(i))});
    }
    m_saving = true;
    m_buttons->setEnabled(false);
    // Every value is set inside one transaction, and commit runs only after the last one. Write
    // returns the store's words when the work threw.
    const QString failure = m_write([&values](Store &store) {
        Store::Transaction transaction(store);
        for (const auto &[name, v] : std::as_const(values)) {
            if (v)
                store.setSetting(name, *v);
            else
                store.unsetSetting(name);
        }
        transaction.commit();
    });
    m_saving = false;
    m_buttons->setEnabled(true);
    // The dialog stays open with the edits as typed.
    if (!failure.isEmpty()) {
        toolkit::showMessage(QStringLiteral("设置未能保存：") + failure);
        return false;
    }
    accept();
    return true;
}

// During a save nothing happens, and before load has answered the dialog simply closes. With
// edits, answer 0 saves and closes only if the save succeeds, 1 discards and closes, and any other
// answer keeps the dialog open.
void SettingsDialog::reject()
{
    if (m_saving)
        return;
    // Nothing was shown to edit yet.
    if (m_loading) {
        QDialog::reject();
        return;
    }
    if (fieldTexts() != m_loaded) {
        const int choice = toolkit::ask(
            QStringLiteral("设置有未保存的修改。"),
            {QStringLiteral("保存"), QStringLiteral("放弃修改"), QStringLiteral("取消")});
        if (choice == 0) {
            save(); // closes the dialog when the settings are saved
            return;
        }
        if (choice != 1)
            return;
    }
    QDialog::reject();
}
