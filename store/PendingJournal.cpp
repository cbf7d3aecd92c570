#include "PendingJournal.h"

#include "Store.h"
#include "StoreError.h"
#include "StorePath.h"
#include "StorePlace.h"
#include "query/DomainName.h"
#include "query/Wording.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pendingjournal {
namespace {

// How many reasons a message names, and how much of the lines set aside is
// kept: a journal of garbage must not fill the disk a second time.
constexpr int ToldReasons = 3;
constexpr qsizetype KeptRejectedBytes = qsizetype(4) * 1024 * 1024;
constexpr qsizetype KeptRejectedLine = qsizetype(4) * 1024;

QByteArray line(const PendingRow &row)
{
    const QueryResult &r = row.result;
    QJsonArray counts;
    for (int kind = 0; kind < QueryResult::CountKinds; ++kind)
        counts.append(r.count(kind));
    QJsonArray answers;
    for (const AnswerRecord &a : row.answers) {
        QJsonArray answer{outcome::name(a.outcome), a.status};
        if (!a.detail.isEmpty())
            answer.append(a.detail);
        answers.append(answer);
    }
    QJsonObject o{
        {QStringLiteral("domain"), row.domain},
        {QStringLiteral("time"), datetime::toText(row.queryTime)},
        {QStringLiteral("counts"), counts},
        {QStringLiteral("date"), datetime::toText(r.snapshotDate)},
        {QStringLiteral("first"), r.homePageFirst},
        {QStringLiteral("answers"), answers},
    };
    if (row.batch > 0) {
        o.insert(QStringLiteral("batch"), double(row.batch));
        o.insert(QStringLiteral("position"), row.batchPosition);
    }
    // The other engines' figures, each [count, outcome, status(, detail)].
    if (!row.engines.isEmpty()) {
        QJsonArray engines;
        for (const EngineFigures &e : row.engines) {
            QJsonArray figures;
            for (const EngineFigures::Figure &f : e.figures) {
                QJsonArray figure{double(f.count), outcome::name(f.answer.outcome),
                                  f.answer.status};
                if (!f.answer.detail.isEmpty())
                    figure.append(f.answer.detail);
                figures.append(figure);
            }
            engines.append(QJsonObject{{QStringLiteral("engine"), engine::name(e.engine)},
                                       {QStringLiteral("figures"), figures}});
        }
        o.insert(QStringLiteral("engines"), engines);
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A whole number within [low, high], as JSON carries it.
bool wholeIn(const QJsonValue &v, double low, double high, std::int64_t &out)
{
    if (!v.isDouble())
        return false;
    const double d = v.toDouble();
    if (!(d >= low && d <= high) || std::trunc(d) != d)
        return false;
    out = std::int64_t(d);
    return true;
}

// The other engines' figures as line() writes them; false for anything a
// run does not write: an engine unknown or named twice, a figure out of
// range, one its answer calls obtained below 0.
bool readEngines(const QJsonValue &value, EngineFigureList &into)
{
    if (!value.isArray())
        return false;
    const QJsonArray items = value.toArray();
    for (const auto &item : items) {
        const QJsonObject o = item.toObject();
        const std::optional<Engine> e =
            engine::fromName(o.value(QStringLiteral("engine")).toString());
        const QJsonArray figures = o.value(QStringLiteral("figures")).toArray();
        if (!e || *e == Engine::Baidu || figures.size() != IndexWindows ||
            std::any_of(into.cbegin(), into.cend(),
                        [&e](const EngineFigures &had) { return had.engine == *e; }))
            return false;
        EngineFigures read;
        read.engine = *e;
        for (int window = 0; window < IndexWindows; ++window) {
            const QJsonArray f = figures[window].toArray();
            std::int64_t count = 0, status = 0;
            const std::optional<AnswerOutcome> how = outcome::fromName(f[1].toString());
            if (f.size() < 3 || f.size() > 4 || !wholeIn(f[0], -1, 9007199254740991.0, count) ||
                !how || !wholeIn(f[2], 0, 999, status) ||
                (f.size() == 4 && (!f[3].isString() || f[3].toString().size() > 2000)) ||
                (outcome::obtained(*how) && count < 0))
                return false;
            read.figures[std::size_t(window)] =
                EngineFigures::Figure{AnswerRecord{*how, int(status), f[3].toString()}, count, {}};
        }
        into.append(read);
    }
    return true;
}

// A row exactly as a run writes it, or why the line is none. Nothing from
// the line reaches the store unless every field is one a run can produce.
QString readLine(const QByteArray &text, PendingRow &row)
{
    QJsonParseError parsed{};
    const QJsonDocument doc = QJsonDocument::fromJson(text, &parsed);
    if (parsed.error != QJsonParseError::NoError || !doc.isObject())
        return wording::say("不是完整的一条查询结果", "not a whole result");
    const QJsonObject o = doc.object();

    const QJsonValue domain = o.value(QStringLiteral("domain"));
    row.domain = domain.toString();
    if (!domain.isString() || domainname::clean(row.domain).status != domainname::Cleaned::Kept)
        return wording::say("域名无效", "not a domain");

    row.queryTime = datetime::fromText(o.value(QStringLiteral("time")).toString());
    const QDateTime latest = datetime::now().addDays(1);
    if (!row.queryTime.isValid() || row.queryTime < datetime::make(QDate(2000, 1, 1)) ||
        row.queryTime > latest)
        return wording::say("查询时间无效", "no valid query time");

    const QJsonArray counts = o.value(QStringLiteral("counts")).toArray();
    if (counts.size() != QueryResult::CountKinds)
        return wording::say("数字不全", "figures missing");
    for (int kind = 0; kind < QueryResult::CountKinds; ++kind) {
        std::int64_t n = 0;
        if (!wholeIn(counts[kind], -1, INT32_MAX, n))
            return wording::say("数字超出范围", "a figure out of range");
        row.result.setCount(kind, std::int32_t(n));
    }

    // "No snapshot" and the zero date a half-done row keeps, or a day the
    // engine could have shown when the row was asked.
    const QDateTime date = datetime::fromText(o.value(QStringLiteral("date")).toString());
    const bool marker = date == datetime::noSnapshot() || date == datetime::zero();
    if (!date.isValid() || (!marker && (date < datetime::make(QDate(1990, 1, 1)) ||
                                        date.date() > row.queryTime.date().addDays(1))))
        return wording::say("快照日期无效", "no valid snapshot date");
    row.result.snapshotDate = date;

    const QJsonValue first = o.value(QStringLiteral("first"));
    if (!first.isBool())
        return wording::say("首页标记无效", "no valid home-page flag");
    row.result.homePageFirst = first.toBool();

    const QJsonArray answers = o.value(QStringLiteral("answers")).toArray();
    if (answers.size() != qsizetype(row.answers.size()))
        return wording::say("答案记录不全", "answers missing");
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const QJsonArray a = answers[i].toArray();
        const std::optional<AnswerOutcome> read = outcome::fromName(a[0].toString());
        std::int64_t status = 0;
        if (a.size() < 2 || a.size() > 3 || !read || !wholeIn(a[1], 0, 999, status) ||
            (a.size() == 3 && (!a[2].isString() || a[2].toString().size() > 2000)))
            return wording::say("答案记录无效", "no valid answer record");
        row.answers[std::size_t(i)] = AnswerRecord{*read, int(status), a[2].toString()};
    }
    // A figure its answer calls obtained is one a page can show: a count
    // of at least 0, a day for a date read, "no snapshot" for none. The
    // lists show the figure of such an answer as it is.
    for (int kind = 0; kind < QueryResult::CountKinds; ++kind) {
        if (outcome::obtained(row.answers[std::size_t(kind)].outcome) && row.result.count(kind) < 0)
            return wording::say("数字与答案不符", "a figure its answer does not match");
    }
    // Its place in a shared batch, when it has one.
    if (o.contains(QStringLiteral("batch")) || o.contains(QStringLiteral("position"))) {
        std::int64_t batch = 0, position = 0;
        if (!wholeIn(o.value(QStringLiteral("batch")), 1, 9007199254740991.0, batch) ||
            !wholeIn(o.value(QStringLiteral("position")), 1, INT32_MAX, position))
            return wording::say("批次记录无效", "no valid place in a batch");
        row.batch = batch;
        row.batchPosition = int(position);
    }
    if (o.contains(QStringLiteral("engines")) &&
        !readEngines(o.value(QStringLiteral("engines")), row.engines))
        return wording::say("其他搜索引擎的数字无效", "no valid figures of the other engines");
    const AnswerOutcome dated = row.answers[std::size_t(QueryResult::CountKinds)].outcome;
    if ((outcome::obtained(dated) && dated != AnswerOutcome::None && marker) ||
        (dated == AnswerOutcome::None && date != datetime::noSnapshot()))
        return wording::say("快照日期与答案不符", "a snapshot date its answer does not match");
    return {};
}

// Opens a file beside the store that only the user's own regular file may
// be: a link, a FIFO or a device put in its place is never followed or
// waited on. Returns the descriptor, or -1 with the reason.
int openOwn(const QString &path, int flags, QString &why)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        why = errno == ELOOP ? wording::say("是一个链接", "it is a link") : systemError(errno);
        return -1;
    }
    struct stat st = {};
    if (::fstat(fd, &st) != 0) {
        why = systemError(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = wording::say("不是普通文件", "it is not a regular file");
    } else if (st.st_uid != ::geteuid()) {
        why = wording::say("属于其他用户", "it belongs to another user");
    } else if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        why = wording::say("其他用户也可以写入", "other users may write to it");
    } else if (st.st_nlink > 1) {
        why = wording::say("另有硬链接", "it has other hard links");
    } else {
        // Regular files never block; reads and writes wait as usual.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        return fd;
    }
    ::close(fd);
    return -1;
}

QString writeAll(int fd, const QByteArray &bytes, bool sync)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + at, size_t(bytes.size() - at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return systemError(n < 0 ? errno : EIO);
        at += n;
    }
    if (sync && ::fsync(fd) != 0)
        return systemError(errno);
    return {};
}

// Appends to the user's own file beside the store, made 0600 when new.
QString appendOwn(const QString &path, const QByteArray &bytes, bool sync)
{
    QString why;
    const int fd = openOwn(path, O_WRONLY | O_CREAT | O_APPEND, why);
    if (fd < 0)
        return why;
    QString problem = writeAll(fd, bytes, sync);
    if (::close(fd) != 0 && problem.isEmpty())
        problem = systemError(errno);
    return problem;
}

// The journal's lines, one at a time, none longer than MaxLine: a line
// past it is read to its end and reported as over-long.
class LineReader
{
public:
    explicit LineReader(int fd) { m_file.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle); }
    bool atEnd() const { return m_file.atEnd(); }
    QString errorString() const { return m_file.errorString(); }
    // False at the end. `whole` is false for a line cut off (over-long, or
    // the last line without its end).
    bool next(QByteArray &text, bool &whole, bool &tooLong)
    {
        if (m_file.atEnd())
            return false;
        text = m_file.readLine(MaxLine + 2);
        tooLong = false;
        whole = text.endsWith('\n');
        if (!whole && !m_file.atEnd()) {
            tooLong = true;
            char skipped[4096];
            for (;;) {
                const qint64 n = m_file.readLine(skipped, sizeof skipped);
                if (n <= 0 || skipped[n - 1] == '\n')
                    break;
            }
        }
        if (whole)
            text.chop(1);
        return true;
    }

private:
    QFile m_file;
};

} // namespace

QString pathFor(const QString &storePath)
{
    // A team store's rows wait on this machine, in the user's data folder.
    if (storeplace::isTeam(storePath))
        return storeplace::localFile(storePath, QStringLiteral("pending"));
    return storeFile(storePath) + QStringLiteral(".pending");
}

QString rejectedPathFor(const QString &storePath)
{
    return pathFor(storePath) + QStringLiteral(".rejected");
}

QString append(const QString &storePath, const QList<PendingRow> &rows)
{
    QByteArray bytes;
    for (const PendingRow &row : rows)
        bytes += line(row);
    // Counted as kept only once it is on the disk.
    const QString path = pathFor(storePath);
    if (storeplace::isTeam(storePath) && !QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot make the folder %1").arg(QFileInfo(path).absolutePath());
    return appendOwn(path, bytes, true);
}

Replayed replay(const QString &storePath, Store &store, const RowKeeper &keeper)
{
    Replayed done;
    const QString path = pathFor(storePath);
    struct stat there = {};
    if (::lstat(QFile::encodeName(path).constData(), &there) != 0)
        return done;
    QString why;
    const int fd = openOwn(path, O_RDONLY, why);
    if (fd < 0)
        throw Untrusted(why.toStdString());
    LineReader lines(fd);

    QByteArray setAside;
    int dropped = 0; // set aside, past what is kept of them
    auto reject = [&](int number, const QString &reason, const QByteArray &text) {
        ++done.rejected;
        const QString told = wording::say("第 %1 行：%2", "line %1: %2").arg(number).arg(reason);
        if (done.reasons.size() < ToldReasons)
            done.reasons << told;
        if (setAside.size() >= KeptRejectedBytes) {
            ++dropped;
            return;
        }
        setAside += "# " + told.toUtf8() + '\n' + text.left(KeptRejectedLine) + '\n';
    };

    keeper.prepare(store);
    Store::Transaction transaction(store);
    QByteArray text;
    bool whole = false;
    bool tooLong = false;
    for (int number = 1; lines.next(text, whole, tooLong); ++number) {
        if (tooLong) {
            reject(number, wording::say("过长", "too long"), text);
            continue;
        }
        if (text.trimmed().isEmpty())
            continue;
        if (!whole) {
            reject(number, wording::say("不完整", "cut short"), text);
            continue;
        }
        PendingRow row;
        if (const QString problem = readLine(text, row); !problem.isEmpty()) {
            reject(number, problem, text);
            continue;
        }
        const int kept = keeper.keepInside(store, row);
        if (kept == RowKeeper::NotKept) {
            ++done.passedOver;
            continue;
        }
        done.alerts += kept;
        ++done.written;
    }
    if (!lines.atEnd())
        throw StoreError(lines.errorString().toStdString());
    if (dropped > 0)
        setAside +=
            "# " +
            wording::say("另有 %1 行未保留", "%1 more lines not kept").arg(dropped).toUtf8() + '\n';
    // Set aside before the rows are committed: a line is never gone from
    // both places.
    if (!setAside.isEmpty()) {
        if (const QString problem = appendOwn(rejectedPathFor(storePath), setAside, true);
            !problem.isEmpty())
            throw StoreError(
                (rejectedPathFor(storePath) + QStringLiteral(": ") + problem).toStdString());
    }
    transaction.commit();
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        throw StoreError("the rows are stored, but " + path.toStdString() +
                         " could not be removed: " + std::strerror(errno));
    return done;
}

QString Replayed::message(const QString &storePath) const
{
    QString text;
    if (written > 0 || (rejected == 0 && passedOver == 0))
        text = wording::say("已将上次未能存入的 %1 条查询结果写入数据库。",
                            "%1 results the last run could not store are now stored.")
                   .arg(written);
    if (alerts > 0)
        text += wording::say("其中触发提醒 %1 条。", " They raised %1 alerts.").arg(alerts);
    if (passedOver > 0) {
        if (!text.isEmpty())
            text += wording::english() ? QStringLiteral(" ") : QString();
        text += wording::say("上次未能存入的 %1 条查询结果未写入：共享批次中它们的域名已由其他"
                             "机器完成。",
                             "%1 results the last run could not store were not stored: other "
                             "workers have done their domains in the shared batch.")
                    .arg(passedOver);
    }
    if (rejected > 0) {
        if (!text.isEmpty())
            text += wording::english() ? QStringLiteral(" ") : QString();
        text += wording::say("%1 行不是有效的查询结果，未写入，已移到 %2：%3",
                             "%1 lines were no valid result and were not stored; they are in "
                             "%2: %3")
                    .arg(rejected)
                    .arg(rejectedPathFor(storePath), reasons.join(wording::say("；", "; ")));
        if (rejected > reasons.size())
            text += wording::say("……", "…");
    }
    return text;
}

} // namespace pendingjournal
