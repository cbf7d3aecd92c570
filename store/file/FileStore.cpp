// The store file opened, made and kept: its transactions, whether it can
// be written, its upkeep. The history's statements are FileStoreStatements',
// written by FileStoreRows, read by FileStoreOverview and FileStoreHistory;
// the tables are described in Schema, made and checked by FileSchema.
#include "store/file/FileStore.h"

#include "store/DerivedRows.h"
#include "store/StoreError.h"
#include "store/StorePath.h"
#include "store/file/FileSchema.h"
#include "store/file/FileStoreStatements.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

void applySettings(SqlDatabase &db)
{
    if (db.readOnly()) {
        // Nothing can be written, the journal mode included; reading works.
        db.execute("pragma cache_size = -32768;");
        return;
    }
    // A committed row must survive a crash of the process or the machine:
    // write-ahead log, synced at every commit. The log also lets the
    // overview be read on a second connection while rows are written.
    db.execute("pragma journal_mode = wal; pragma synchronous = full;");
    // Pages are decrypted on every cache miss: keep the hot ones (about 32 MB).
    db.execute("pragma cache_size = -32768;");
}

} // namespace

const QByteArray &FileStore::password()
{
    static const QByteArray key = QStringLiteral("松风竹影山高水长云淡").toUtf8();
    return key;
}

FileStore::FileStore(const QString &path, const std::function<void()> &waiting)
{
    if (linkedElsewhere(path))
        throw StoreLinkedElsewhere(path.toStdString());
    try {
        m_db = std::make_unique<SqlDatabase>(path);
        m_db->setKey(password());
        fileschema::check(*m_db);
        applySettings(*m_db);
        // A store of an earlier version is upgraded now, and one from
        // before the derived rows (or written where they were dropped) gets
        // those. Should they not be made, the statements read the history
        // itself.
        m_derived = derivedrows::present(*m_db);
        if (!m_db->readOnly()) {
            fileschema::upgrade(*m_db);
            if (!m_derived) {
                try {
                    derivedrows::build(*m_db, waiting);
                    m_derived = true;
                } catch (const StoreError &) {
                }
            }
        }
        // A file opened for reading from before the engines' figures has
        // none.
        m_engineFigures = fileschema::hasTable(*m_db, "engine_figure");
        // On a file opened for reading too.
        m_db->execute(
            filestatements::pendingAnswers(fileschema::hasColumn(*m_db, "answer", "detail"))
                .c_str());
        bool pending = false;
        if (m_derived) {
            if (!m_db->readOnly())
                derivedrows::keepPending(*m_db);
            SqlStatement table(*m_db, "select 1 from sqlite_master where name = 'day_pending'");
            pending = SqlCursor(table).step();
        }
        m_statements = std::make_unique<Statements>(*m_db, m_derived, pending);
    } catch (const StoreError &e) {
        throw StoreOpenError(e.what());
    }
}

FileStore::~FileStore() = default;

void FileStore::create(const QString &path)
{
    // Claim the name atomically so that an existing file is never touched.
    // Only the user may read it; the engine gives its log and shared-memory
    // files the same mode.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        throw StoreError("cannot create " + path.toStdString() + ": " + std::strerror(errno));
    ::close(fd);
    try {
        SqlDatabase db(path, false);
        db.setKey(password());
        db.execute("begin");
        fileschema::create(db);
        db.execute("commit");
        derivedrows::build(db);
    } catch (...) {
        QFile::remove(path);
        throw;
    }
}

StoreOpener FileStore::opener(const QString &path)
{
    return [path]() -> std::unique_ptr<Store> { return std::make_unique<FileStore>(path); };
}

bool FileStore::readOnly()
{
    return m_db->readOnly();
}

QString FileStore::writeProblem()
{
    if (!m_db->readOnly())
        return {};
    // The engine's own words for it.
    try {
        m_db->execute("begin immediate");
        m_db->execute("rollback");
    } catch (const StoreError &e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("attempt to write a readonly database");
}

void FileStore::setAutoCheckpoint(bool on)
{
    m_db->execute(on ? "pragma wal_autocheckpoint = 1000;" : "pragma wal_autocheckpoint = 0;");
}

void FileStore::checkpoint()
{
    m_db->execute("pragma wal_checkpoint(PASSIVE);");
}

bool FileStore::upkeep()
{
    if (m_upkeepDone || !m_statements->daysPending || m_db->readOnly())
        return false;
    m_upkeepDone = !derivedrows::completeSome(*m_db, std::chrono::milliseconds(100));
    return !m_upkeepDone;
}

void FileStore::begin()
{
    m_db->execute("begin immediate");
}

void FileStore::commit()
{
    m_db->execute("commit");
}

void FileStore::rollback() noexcept
{
    try {
        m_db->execute("rollback");
    } catch (...) {
        // The engine has already rolled back what it could not keep.
    }
}
