/*
 * Writes a domain's page marks and new pages through the shared SQL port, each batch as one
 * statement. The addresses go as a single text-array parameter that textArray builds.
 */
#include "store/team/PgPages.h"

#include "store/team/PgSqlPort.h"

namespace {

// The addresses as an array the server reads ({"a","b"}).
QString textArray(const QStringList &texts)
{
    QString array = QStringLiteral("{");
    for (const QString &text : texts) {
        // More than one character means an element follows the brace, so a comma goes before every
        // element but the first; an empty list gives {}.
        if (array.size() > 1)
            array += u',';
        QString quoted = text;
        // Backslashes are doubled before quotes are escaped, so the backslash added for a quote is
        // not doubled again: a"b goes in as "a\"b".
        quoted.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
        array += u'"' + quoted + u'"';
    }
    return array + u'}';
}

} // namespace

PgPages::PgPages(PgConnection &db, bool hasTables)
    : PageTable(std::make_unique<PgSqlPort>(db)), m_kept(hasTables)
{}

void PgPages::markListed(const QString &domain, const QStringList &addresses, bool listed)
{
    m_port.run("update page set in_sitemap = " + m_port.truth(listed) + " where " + ofDomain() +
                   " and address = any($2::text[])",
               {domain, textArray(addresses)});
}

void PgPages::add(const QString &domain, const QStringList &addresses, const QDate &day,
                  std::int64_t lastOrder)
{
    // Ordinality numbers the addresses from 1, so lastOrder 10 with three addresses gives orders
    // 11, 12 and 13.
    m_port.run("insert into page(domain, address, found, in_sitemap, state, detail, push_result,"
               " ord) select $1, a, $3::date, true, 0, '', '', $4::bigint + n from"
               " unnest($2::text[]) with ordinality as u(a, n)",
               {domain, textArray(addresses), day.toString(Qt::ISODate), lastOrder});
}
