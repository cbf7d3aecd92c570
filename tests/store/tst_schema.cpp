// The store's tables as one description makes them, and the versions they
// are of: both kinds made as the last release made them, each upgraded as
// its kind is (a file on opening, a team store only when asked), a store
// of a later version refused.
#include "store/Schema.h"
#include "store/file/FileStore.h"
#include "store/file/SqlDatabase.h"
#include "store/team/PgStore.h"
#include "support/PgFixture.h"
#include "support/StoreKinds.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(TALVEXA_STORE_FIXTURES "/") + QLatin1String(name);
}

std::unique_ptr<SqlDatabase> plainFile(const QString &path)
{
    auto db = std::make_unique<SqlDatabase>(path);
    db->setKey(FileStore::password());
    return db;
}

QStringList column0(SqlDatabase &db, const QString &sql)
{
    SqlStatement statement(db, sql.toUtf8().constData());
    SqlCursor cursor(statement);
    QStringList values;
    while (cursor.step())
        values << cursor.columnText(0);
    return values;
}

int fileVersion(const QString &path)
{
    return column0(*plainFile(path), "pragma user_version").value(0).toInt();
}

// The given columns of every row the statement gives, joined by spaces
// (null as "-").
QStringList cells(SqlDatabase &db, const QString &sql, std::initializer_list<int> columns,
                  int keyColumn = -1)
{
    SqlStatement statement(db, sql.toUtf8().constData());
    SqlCursor cursor(statement);
    QStringList rows;
    while (cursor.step()) {
        if (keyColumn >= 0 && cursor.columnInt(keyColumn) == 0)
            continue;
        QStringList row;
        for (const int column : columns)
            row << (cursor.columnKind(column) == SqlCursor::Kind::Null ? QStringLiteral("-")
                                                                       : cursor.columnText(column));
        rows << row.join(u' ');
    }
    return rows;
}

// Every table's columns (type, NOT NULL, place in the key) and every
// index's columns with their collation, as the engine reads them, whatever
// words made them; only the tables of the schema's description when
// `described`.
QStringList fileShape(const QString &path, bool described = false)
{
    const std::unique_ptr<SqlDatabase> db = plainFile(path);
    QStringList shape;
    for (const QString &table :
         column0(*db, "select name from sqlite_master where type = 'table' and name not like"
                      " 'sqlite_%' order by name")) {
        if (described && std::none_of(schema::tables().cbegin(), schema::tables().cend(),
                                      [&table](const schema::Table &t) {
                                          return table == QLatin1String(t.name);
                                      }))
            continue;
        for (const QString &column : cells(*db, "pragma table_info(" + table + ")", {1, 2, 3, 5}))
            shape << table + u'.' + column;
        QStringList indexes = cells(*db, "pragma index_list(" + table + ")", {1, 2});
        indexes.sort();
        for (const QString &index : indexes) {
            const QString name = index.section(u' ', 0, 0);
            shape << table + u' ' + index + u' ' +
                         cells(*db, "pragma index_xinfo(" + name + ")", {2, 4}, 5).join(u", ");
        }
    }
    return shape;
}

// The shape of the schema's tables as any tool sees them: columns, keys,
// references and indexes, and what keeps the latest rows (functions by
// their bodies, triggers): where they differ from what a store has, its
// latest rows are made again when it is opened.
QStringList teamShape(const QString &address)
{
    const QString lines =
        PgConnection(address)
            .run("select string_agg(line, E'\\n' order by line) from ("
                 " select 'column ' || table_name || '.' || column_name || ' ' || data_type"
                 " || case when is_nullable = 'NO' then ' not null' else '' end"
                 " || case when is_identity = 'YES' then ' identity' else '' end"
                 " || coalesce(' collate ' || collation_name, '') as line"
                 " from information_schema.columns where table_schema = current_schema()"
                 " union all"
                 " select 'index ' || indexname || ': ' || replace(indexdef, ' ON ' ||"
                 " current_schema() || '.', ' ON ') from pg_indexes"
                 " where schemaname = current_schema()"
                 " union all"
                 " select 'constraint ' || c.relname || ' ' || k.contype::text || ' ' ||"
                 " pg_get_constraintdef(k.oid) from pg_constraint k join pg_class c on c.oid ="
                 " k.conrelid where k.connamespace = (select oid from pg_namespace"
                 " where nspname = current_schema())"
                 " union all"
                 " select 'function ' || proname || ' ' || md5(prosrc) from pg_proc where"
                 " pronamespace = (select oid from pg_namespace where nspname = current_schema())"
                 " union all"
                 " select 'trigger ' || t.tgname || ' on ' || c.relname from pg_trigger t join"
                 " pg_class c on c.oid = t.tgrelid where not t.tgisinternal and c.relnamespace ="
                 " (select oid from pg_namespace where nspname = current_schema())) lines")
            .text(0, 0);
    return lines.split(u'\n');
}

int teamVersion(const QString &address)
{
    return int(PgConnection(address).run("select max(version) from schema_version").integer(0, 0));
}

// A team store as a release of `version` left it: the tables later
// versions brought are not there.
void makeTeamOfVersion(const QString &address, int version)
{
    PgConnection db(address);
    for (const schema::Upgrade &upgrade : schema::upgradesAfter(schema::Dialect::Server, version)) {
        for (const schema::Table *table : upgrade.tables)
            db.run(std::string("drop table ") + table->name);
    }
    db.run("update schema_version set version = $1", {version});
}

QDateTime at(int day)
{
    return QDateTime(QDate(2026, 3, day), QTime(9, 0));
}

} // namespace

class TestSchema : public QObject
{
    Q_OBJECT
private slots:
    void storesAreMadeAsTheLastReleaseMadeThem_data() { storeKindTable(); }
    void storesAreMadeAsTheLastReleaseMadeThem();
    void fileOfTheLastReleaseIsUpgradedOnOpening_data();
    void fileOfTheLastReleaseIsUpgradedOnOpening();
    void teamStoreOfAnEarlierVersionIsReadAsItIs_data();
    void teamStoreOfAnEarlierVersionIsReadAsItIs();
    void teamStoreIsUpgradedWhenAsked_data() { teamStoreOfAnEarlierVersionIsReadAsItIs_data(); }
    void teamStoreIsUpgradedWhenAsked();
    void laterVersionIsRefused_data() { storeKindTable(); }
    void laterVersionIsRefused();
};

void TestSchema::storesAreMadeAsTheLastReleaseMadeThem()
{
    QFETCH(QString, kind);
    if (kind == QLatin1String("file")) {
        // The last release's file, read-only copy untouched: the
        // description must make what it made.
        QTemporaryDir dir;
        const QString made = dir.filePath("made.dat");
        FileStore::create(made);
        FileStore(made).prepareAlerts();
        const QString release = dir.filePath("release.dat");
        QVERIFY(QFile::copy(fixture("release-file-store.dat"), release));
        QCOMPARE(fileShape(made), fileShape(release));
        QCOMPARE(fileVersion(release), 0);
        return;
    }
    TALVEXA_REQUIRE_POSTGRES();
    const PgSchema schema;
    PgStore::create(schema.address());
    PgStore(schema.address()).prepareAlerts();
    QFile release(fixture("release-team-store.shape"));
    QVERIFY(release.open(QIODevice::ReadOnly));
    QCOMPARE(teamShape(schema.address()),
             QString::fromUtf8(release.readAll()).trimmed().split(u'\n'));
}

void TestSchema::fileOfTheLastReleaseIsUpgradedOnOpening_data()
{
    QTest::addColumn<QString>("change"); // run on the release's file first
    QTest::addColumn<bool>("settingsKept");
    QTest::newRow("as the release left it") << "" << true;
    QTest::newRow("from before pages and the engines' figures")
        << "drop table page; drop table page_push; drop table page_day; drop table push_remain;"
           " drop table engine_figure;"
        << true;
    QTest::newRow("from before settings and why a transfer failed")
        << "drop table setting; create table answer_kept as select shoulu_id, kind, outcome,"
           " status from answer; drop table answer; create table answer(shoulu_id INTEGER NOT"
           " NULL, kind INTEGER NOT NULL, outcome TEXT NOT NULL, status INTEGER NOT NULL,"
           " PRIMARY KEY(shoulu_id, kind)); insert into answer select * from answer_kept;"
           " drop table answer_kept;"
        << false;
}

// A file has one user: opening it for writing upgrades it, whatever
// earlier version wrote it, and records the version; nothing it held is
// lost.
void TestSchema::fileOfTheLastReleaseIsUpgradedOnOpening()
{
    QFETCH(QString, change);
    QFETCH(bool, settingsKept);
    QTemporaryDir dir;
    const QString path = dir.filePath("setting.dat");
    QVERIFY(QFile::copy(fixture("release-file-store.dat"), path));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    if (!change.isEmpty())
        plainFile(path)->execute(change.toUtf8().constData());
    QCOMPARE(fileVersion(path), 0);
    const QString made = dir.filePath("made.dat");
    FileStore::create(made);
    {
        FileStore store(path);
        store.prepareAlerts();
        // What the release wrote, read back: its two domains, three days
        // each, the newest total of each, its settings.
        QCOMPARE(store.domains(), (QStringList{"www.example.com", "example.com"}));
        QCOMPARE(store.rowsOf("www.example.com").size(), 3);
        QCOMPARE(store.rowsOf("example.com").size(), 3);
        QCOMPARE(store.overviewRow("example.com")->result.total, 44751);
        QCOMPARE(store.overviewRow("www.example.com")->result.total, 21759);
        QCOMPARE(store.settings().value("engines"),
                 settingsKept ? QStringLiteral("baidu 360 sogou") : QString());
        QCOMPARE(store.dayHistory("example.com").value(0).answers.has_value(), true);
        QCOMPARE(store.readOnly(), false);
    }
    QCOMPARE(fileVersion(path), schema::Version);
    FileStore(made).prepareAlerts();
    // The derived rows are made again from the history, their own way.
    QCOMPARE(fileShape(path, true), fileShape(made, true));
}

void TestSchema::teamStoreOfAnEarlierVersionIsReadAsItIs_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("version 1: before the engines' figures") << 1;
    QTest::newRow("version 2: before the pages") << 2;
}

// A team store is shared: opening one of an earlier version (a reading
// command, a teammate's window) reads it and changes nothing, neither its
// tables nor its version, and it says why it takes no rows.
void TestSchema::teamStoreOfAnEarlierVersionIsReadAsItIs()
{
    TALVEXA_REQUIRE_POSTGRES();
    QFETCH(int, version);
    const PgSchema schema;
    PgStore::create(schema.address());
    {
        PgStore store(schema.address());
        store.addDomain("a.com");
        QueryResult r;
        r.total = 42;
        store.appendRow("a.com", at(1), r);
    }
    makeTeamOfVersion(schema.address(), version);
    const QStringList before = teamShape(schema.address());
    {
        PgStore store(schema.address());
        store.prepareAlerts();
        QCOMPARE(store.version(), version);
        QCOMPARE(store.latestRows().value(0).result.total, 42);
        QCOMPARE(store.dayHistory("a.com").size(), 1);
        QVERIFY(store.pages("a.com").isEmpty());
        QCOMPARE(store.readOnly(), true);
        QVERIFY2(store.writeProblem().contains(QStringLiteral("talvexa-cli upgrade")),
                 qPrintable(store.writeProblem()));
        QVERIFY2(store.writeProblem().contains(QStringLiteral("第 %1 版").arg(version)),
                 qPrintable(store.writeProblem()));
    }
    QCOMPARE(teamShape(schema.address()), before);
    QCOMPARE(teamVersion(schema.address()), version);
}

// The explicit step makes what the earlier version lacked, records this
// program's version, keeps every row, and is done once.
void TestSchema::teamStoreIsUpgradedWhenAsked()
{
    TALVEXA_REQUIRE_POSTGRES();
    QFETCH(int, version);
    const PgSchema schema;
    PgStore::create(schema.address());
    PgStore(schema.address()).prepareAlerts();
    const QStringList made = teamShape(schema.address());
    {
        PgStore store(schema.address());
        store.addDomain("a.com");
        QueryResult r;
        r.total = 42;
        store.appendRow("a.com", at(1), r);
    }
    makeTeamOfVersion(schema.address(), version);

    QCOMPARE(PgStore::upgrade(schema.address()), version);
    QCOMPARE(teamVersion(schema.address()), schema::Version);
    QCOMPARE(teamShape(schema.address()), made);
    {
        PgStore store(schema.address());
        QCOMPARE(store.version(), schema::Version);
        QCOMPARE(store.writeProblem(), QString());
        EngineFigures sogou;
        sogou.engine = Engine::Sogou;
        for (EngineFigures::Figure &f : sogou.figures)
            f = {AnswerRecord{AnswerOutcome::Read, 200}, 7};
        const EngineFigureList engines{sogou};
        store.appendRow("a.com", at(2), QueryResult{}, std::nullopt, engines);
        store.mergePages("a.com", {"/x"}, QDate(2026, 3, 2), 100);
        QCOMPARE(store.rowsOf("a.com").size(), 2);
        QCOMPARE(store.rowsOf("a.com").value(0).result.total, 42);
        QCOMPARE(store.latestRows().value(0).engines, engines);
        QCOMPARE(store.pages("a.com").size(), 1);
    }
    QCOMPARE(PgStore::upgrade(schema.address()), schema::Version);
    QCOMPARE(
        PgConnection(schema.address()).run("select count(*) from schema_version").integer(0, 0), 2);
}

// A store written by a later version may hold what this program would
// misread: refused, in words that say what to do, and left as it was.
void TestSchema::laterVersionIsRefused()
{
    QFETCH(QString, kind);
    if (kind != QLatin1String("file"))
        TALVEXA_REQUIRE_POSTGRES();
    StoreOfKind s(kind);
    s->addDomain("a.com");
    const QString place = s.place();
    s.execute(
        kind == QLatin1String("file")
            ? QStringLiteral("pragma user_version = %1").arg(schema::Version + 1)
            : QStringLiteral("insert into schema_version values (%1)").arg(schema::Version + 1));
    const QStringList before = kind == QLatin1String("file") ? QStringList{} : teamShape(place);
    const QByteArray digest = kind == QLatin1String("file") ? digestOf(place) : QByteArray();
    auto refused = [&](const std::function<void()> &open) {
        try {
            open();
            QFAIL("opened");
        } catch (const StoreOpenError &e) {
            const QString message = QString::fromUtf8(e.what());
            QVERIFY2(message.contains(QStringLiteral("第 %1 版").arg(schema::Version + 1)),
                     e.what());
            QVERIFY2(message.contains(QStringLiteral("请改用新版本的程序")), e.what());
        }
    };
    refused([&s] { s.open(); });
    if (kind == QLatin1String("file")) {
        QCOMPARE(digestOf(place), digest);
        return;
    }
    refused([&place] { PgStore::upgrade(place); });
    QCOMPARE(teamShape(place), before);
    QCOMPARE(teamVersion(place), schema::Version + 1);
}

QTEST_GUILESS_MAIN(TestSchema)
#include "tst_schema.moc"
