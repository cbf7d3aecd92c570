#include "store/team/PgListener.h"

#include "store/team/PgStore.h"

#include "support/PgFixture.h"

#include "query/DateTime.h"

#include <QSignalSpy>
#include <QTest>

namespace {

QDateTime at(int day)
{
    return datetime::make(QDate(2024, 1, day), QTime(9, 0));
}

} // namespace

class TestPgListener : public QObject
{
    Q_OBJECT
private slots:
    void rowsAreHeardInCommitOrder();
    void lostConnectionIsTold();
};

// A row is heard on another connection once its transaction commits,
// whoever writes it; a rolled-back one never is. Notifications come in the
// order of the commits, so the rolled-back row, ended before the others,
// would be heard first.
void TestPgListener::rowsAreHeardInCommitOrder()
{
    TALVEXA_REQUIRE_POSTGRES();
    PgSchema schema;
    PgStore::create(schema.address());
    PgStore store(schema.address());
    PgListener listener(schema.address(), QString::fromLatin1(PgStore::RowsChannel));
    // Names of this test's own: the server tells every listener of the
    // database, and other tests store rows in schemas of theirs meanwhile.
    // Each row is told by its ids; the store reads its domain.
    const QString own = schema.name() + u'.';
    QStringList heard;
    connect(&listener, &PgListener::notified, this, [&](const QString &payload) {
        const std::optional<QString> domain = store.rowTold(payload);
        if (domain && domain->startsWith(own))
            heard << *domain;
    });
    store.addDomain(own + "a.com");
    QueryResult r;
    r.total = 5;
    {
        Store::Transaction undone(store);
        store.appendRow(own + "gone.com", at(1), r);
    }
    PgConnection other(schema.address());
    other.run("insert into shoulu(domain, baidu, baidu1, baidu7, baidu30, baidu360, baidudomain,"
              " baiduindex, baiduisfirst, yyyy, mm, dd, searchtime) values ($1, 1, 1,"
              " 1, 1, 1, 1, '1900-01-01', false, 2024, 1, 2, '2024-01-02 09:00:00')",
              {own + "中文.com"});
    store.appendRow(" " + own + "a.com", at(3), r);
    QTRY_COMPARE_WITH_TIMEOUT(heard.size(), 2, 1000);
    QCOMPARE(heard.at(0), own + "中文.com");
    // The domain as stored.
    QCOMPARE(heard.at(1), own + "a.com");
}

void TestPgListener::lostConnectionIsTold()
{
    TALVEXA_REQUIRE_POSTGRES();
    PgSchema schema;
    PgListener listener(schema.address(), QStringLiteral("talvexa lost"));
    QSignalSpy lost(&listener, &PgListener::lost);
    PgConnection other(schema.address());
    // The listener's connection is the one whose last statement listened.
    QCOMPARE(other
                 .run("select count(pg_terminate_backend(pid)) from pg_stat_activity where"
                      " query = 'listen \"talvexa lost\"'")
                 .integer(0, 0),
             1);
    QVERIFY(lost.wait(1000));
    QVERIFY(!lost.at(0).at(0).toString().isEmpty());
}

QTEST_GUILESS_MAIN(TestPgListener)
#include "tst_pglistener.moc"
