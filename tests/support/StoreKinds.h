#pragma once

#include "PgFixture.h"

#include "store/file/FileStore.h"
#include "store/file/SqlDatabase.h"
#include "store/team/PgStore.h"

#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

// The kinds of store every behaviour of Store is tested on: the file and
// the team's PostgreSQL database.
inline QStringList storeKinds()
{
    return {QStringLiteral("file"), QStringLiteral("postgresql")};
}

// A _data() table's first column, the kind of store; the other columns
// follow, then the rows through storeKindRows.
inline void addStoreKindColumn()
{
    QTest::addColumn<QString>("kind");
}

// The rows of a _data() table once for every kind: `rows(newRow)` is called
// per kind, where newRow(name) begins a row of that kind, its kind filled in.
template <typename Rows> void storeKindRows(Rows rows)
{
    for (const QString &kind : storeKinds())
        rows([&kind](const char *name) -> QTestData & {
            return QTest::addRow("%s: %s", qPrintable(kind), name) << kind;
        });
}

// A table with the kind column alone, for tests of no other data.
inline void storeKindTable()
{
    addStoreKindColumn();
    for (const QString &kind : storeKinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

// An empty store of one kind: "file", in a temporary folder, or
// "postgresql", in a schema of its own on the test server. Another
// program's connection reaches it as plain SQL, in words both kinds read
// alike.
class StoreOfKind
{
public:
    explicit StoreOfKind(const QString &kind) : m_file(kind == QLatin1String("file"))
    {
        if (m_file)
            FileStore::create(path());
        else
            PgStore::create(m_schema.emplace().address());
        m_store = open();
    }

    Store &store() { return *m_store; }
    Store *operator->() { return m_store.get(); }
    // What names the store to the programs and a session (--store): the
    // file's path or the server's address.
    QString place() const { return m_file ? path() : m_schema->address(); }

    // Another connection to the same store.
    std::unique_ptr<Store> open() const
    {
        if (m_file)
            return std::make_unique<FileStore>(path());
        return std::make_unique<PgStore>(m_schema->address());
    }
    // The store's own connection closed (what it wrote stays) and opened
    // again.
    void reopen()
    {
        m_store.reset();
        m_store = open();
    }

    // Runs `sql` as another program, on a connection of its own.
    void execute(const QString &sql) const
    {
        if (m_file)
            otherFile()->execute(sql.toUtf8().constData());
        else
            PgConnection(m_schema->address()).run(sql.toStdString());
    }
    // The first value of every row the query gives another program.
    QStringList query(const QString &sql) const
    {
        QStringList values;
        if (m_file) {
            const std::unique_ptr<SqlDatabase> db = otherFile();
            SqlStatement statement(*db, sql.toUtf8().constData());
            SqlCursor cursor(statement);
            while (cursor.step())
                values << cursor.columnText(0);
            return values;
        }
        const PgResult result = PgConnection(m_schema->address()).run(sql.toStdString());
        for (int r = 0; r < result.rows(); ++r)
            values << result.text(r, 0);
        return values;
    }
    // Another program's trigger refuses, with the message "refused", every
    // row inserted into `table` for which the condition on `new` holds,
    // until allowInserts.
    void refuseInserts(const QString &table, const QString &when) const
    {
        if (m_file) {
            execute("create trigger refuse before insert on " + table + " when " + when +
                    " begin select raise(abort, 'refused'); end");
            return;
        }
        execute("create or replace function refuse() returns trigger language plpgsql as $$"
                " begin if " +
                when + " then raise exception 'refused'; end if; return new; end $$");
        execute("create trigger refuse before insert on " + table +
                " for each row execute function refuse()");
    }
    void allowInserts(const QString &table) const
    {
        execute(m_file ? QStringLiteral("drop trigger refuse")
                       : QStringLiteral("drop trigger refuse on ") + table);
    }

private:
    QString path() const { return m_dir.filePath(QStringLiteral("setting.dat")); }
    std::unique_ptr<SqlDatabase> otherFile() const
    {
        auto db = std::make_unique<SqlDatabase>(path());
        db->setKey(FileStore::password());
        return db;
    }

    bool m_file;
    QTemporaryDir m_dir;
    std::optional<PgSchema> m_schema;
    std::unique_ptr<Store> m_store;
};

// Fetches the kind of the test's row, skips it for PostgreSQL when no test
// server is given, and makes `name`, an empty store of that kind.
#define TALVEXA_STORE_OF_KIND(name)                                                                \
    QFETCH(QString, kind);                                                                         \
    if (kind != QLatin1String("file"))                                                             \
        TALVEXA_REQUIRE_POSTGRES();                                                                \
    StoreOfKind name(kind)
