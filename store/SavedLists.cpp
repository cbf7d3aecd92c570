/*
 * Keeps the saved domain list and the name/value settings through SqlPort. Its parameter, folded()
 * and upsert() text lets each statement here serve both kinds of store. Domains come back in
 * insertion order, and settings as a hash keyed by name.
 */
#include "SavedLists.h"

namespace savedlists {

QString trimmed(const QString &text)
{
    qsizetype begin = 0, end = text.size();
    // Any character whose code is 0x20 or below counts as blank, control characters included;
    // spaces beyond ASCII stay.
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    // An all-blank text gives an empty string, since begin meets end.
    return text.mid(begin, end - begin);
}

void addDomain(SqlPort &port, const QString &domain)
{
    // Looked for as given, kept trimmed.
    port.run("insert into domain(domain) select " + port.parameter(2, "text") +
                 " where not exists(select 1 from domain where " + port.folded("domain") + " = " +
                 port.folded(port.parameter(1, "text")) + ")",
             {domain, trimmed(domain)});
}

void clearDomains(SqlPort &port)
{
    port.run("delete from domain", {});
}

QStringList domains(SqlPort &port)
{
    QStringList saved;
    // Ordered by the key the domain table numbers itself with, so the list comes back as it was
    // added.
    port.query("select domain from domain order by id", {},
               [&saved](const SqlRow &row) { saved << row.text(0); });
    return saved;
}

QHash<QString, QString> settings(SqlPort &port)
{
    QHash<QString, QString> values;
    port.query("select name, value from setting", {},
               [&values](const SqlRow &row) { values.insert(row.text(0), row.text(1)); });
    return values;
}

void setSetting(SqlPort &port, const QString &name, const QString &value)
{
    // The setting table keys on name, so the upsert replaces an existing name's value rather than
    // adding a second row.
    port.run(port.upsert("setting", "name", "value"), {name, value});
}

void unsetSetting(SqlPort &port, const QString &name)
{
    // Removing a name that is not there changes nothing.
    port.run("delete from setting where name = " + port.parameter(1, "text"), {name});
}

} // namespace savedlists
