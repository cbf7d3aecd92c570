/*
 * Runs the config subcommand, which lists, sets or resets the store's settings against
 * settings::catalogue. Listing shows each catalogued setting with its stored value or default,
 * masked by settings::shown and made printable. A setting that settings::refused rejects gets a
 * fourth field saying why. Setting or unsetting checks the name and value before the store opens.
 * It then checks the whole resulting settings map with combinationProblem, confirms the store is
 * writable, and only then writes. The result is echoed as it reads back from the store.
 */
#include "ConfigCommand.h"

#include "query/ClientSettings.h"
#include "query/SafeText.h"
#include "store/Store.h"
#include "store/StoreError.h"

#include <memory>

namespace cli {

ConfigCommand::ConfigCommand()
    : Command(QStringLiteral("config"),
              say("列出或修改数据库中的设置（查询方式、提醒）",
                  "list or change the store's settings (how the engine is asked, alerts)")),
      m_unset(QStringLiteral("unset"),
              say("把这项设置恢复为默认值。", "Puts the setting back to its default."),
              QStringLiteral("NAME"))
{
    // Each setting's name goes into the help, with its choices in parentheses when it has any. A
    // setting "x" with choices "a" and "b" shows as "x (a|b)".
    QStringList names;
    for (const settings::Entry &e : settings::catalogue())
        names << e.name + (e.choices.isEmpty()
                               ? QString()
                               : QStringLiteral(" (") + e.choices.join(u'|') + u')');
    describe(
        say("不带 NAME 时列出每项设置：名称、值和默认值，以制表符分隔（密钥和密码显示为 ****；"
            "数据库中未通过检查的值后面还有第四栏“未生效：原因”）。带 NAME VALUE 时设置它；"
            "--unset NAME 恢复默认值。设置项：",
            "Without NAME, lists every setting: name, value and default, tab-separated (keys "
            "and passwords shown as ****; a stored value that fails its check has a fourth "
            "field, \"not in effect: why\"). With NAME VALUE, sets it; with --unset NAME, puts "
            "it back to its default. Settings: ") +
        names.join(QStringLiteral(", ")) + say("。", "."));
    addOption(storeOption());
    addOption(m_unset);
    addPositional(QStringLiteral("NAME"), say("要设置的项。", "The setting to set."),
                  QStringLiteral("[NAME VALUE]"));
}

void ConfigCommand::list(storefacet::Settings &store)
{
    const QHash<QString, QString> stored = store.settings();
    QHash<QString, QString> refused;
    // Refusal reasons are keyed by name so that each catalogue line can look up its own.
    for (const settings::Refused &r : settings::refused(stored))
        refused.insert(r.name, r.why);
    for (const settings::Entry &e : settings::catalogue()) {
        // A list is shown on its line, its items apart by spaces.
        QString value = stored.value(e.name, e.defaultValue);
        if (e.multiline)
            value = settings::proxyList(value).join(u' ');
        // Keys and passwords are not shown whole; what another program
        // stored reaches the terminal without its escapes.
        QString line = e.name + u'\t' + safetext::printable(settings::shown(e.name, value)) +
                       u'\t' + e.defaultValue;
        // The fourth field appears only for a stored value that settings::refused rejected.
        if (const auto why = refused.constFind(e.name); why != refused.constEnd())
            line += u'\t' + say("未生效：%1", "not in effect: %1")
                                .arg(safetext::printable(safetext::masked(*why)));
        print(stdout, line + u'\n');
    }
}

int ConfigCommand::run(const QCommandLineParser &parser)
{
    const QStringList given = parser.positionalArguments();
    const bool unset = parser.isSet(m_unset);
    // Three shapes are accepted: no arguments, exactly NAME VALUE, or --unset NAME with no
    // positionals. So "config x" with one word and "config --unset x y" are both usage errors.
    if ((unset && !given.isEmpty()) || given.size() == 1 || given.size() > 2) {
        print(stderr, say("请使用 NAME VALUE，或 --unset NAME，或都不用\n",
                          "use NAME VALUE, or --unset NAME, or neither\n") +
                          commandline::helpText(parser));
        return exitcode::BadArguments;
    }
    // Refused before the store is opened: nothing changes.
    const QString name = unset ? parser.value(m_unset) : given.value(0);
    if (!name.isEmpty()) {
        // Unsetting only needs a known name; problem(name, {}) supplies the message for an unknown
        // one. Setting checks the name and the value together.
        const QString problem =
            unset ? (settings::find(name) ? QString() : settings::problem(name, {}))
                  : settings::problem(name, given[1]);
        if (!problem.isEmpty()) {
            print(stderr, problem + u'\n');
            return exitcode::BadArguments;
        }
    }

    const QString path = storePath(parser);
    const std::unique_ptr<Store> store = openStore(path);
    if (!store)
        return exitcode::StoreProblem;
    try {
        if (name.isEmpty()) {
            list(*store);
            return exitcode::Ok;
        }
        // The change is applied to a copy of every stored setting so that combinationProblem
        // judges the result. A change that would leave a bad combination is refused before
        // anything is written.
        QHash<QString, QString> after = store->settings();
        if (unset)
            after.remove(name);
        else
            after.insert(name, given[1]);
        if (const QString problem = settings::combinationProblem(after); !problem.isEmpty()) {
            print(stderr, problem + u'\n');
            return exitcode::BadArguments;
        }
        // Writability is checked only for a change. Listing never needs to write.
        if (!writable(*store, path))
            return exitcode::StoreProblem;
        if (unset) {
            store->unsetSetting(name);
            const settings::Entry *e = settings::find(name);
            // A name find() does not know prints an empty default.
            print(stdout, say("已恢复默认值：%1 = %2\n", "put back to its default: %1 = %2\n")
                              .arg(name, safetext::printable(e ? e->defaultValue : QString())));
        } else {
            store->setSetting(name, given[1]);
            // Read back as stored, a key or password masked as in the listing.
            QString value = store->settings().value(name, given[1]);
            // A multiline value is put on one line, as the listing shows it.
            if (const settings::Entry *e = settings::find(name); e && e->multiline)
                value = settings::proxyList(value).join(u' ');
            print(stdout, say("已设置：%1 = %2\n", "set: %1 = %2\n")
                              .arg(name, safetext::printable(settings::shown(name, value))));
        }
    } catch (const StoreError &e) {
        print(stderr, QString::fromUtf8(e.what()) + u'\n');
        return exitcode::StoreProblem;
    }
    return exitcode::Ok;
}

} // namespace cli
