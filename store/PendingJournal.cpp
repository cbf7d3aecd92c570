#include "PendingJournal.h"

#include "ExportFile.h"
#include "ResultStore.h"
#include "StoreError.h"
#include "StorePath.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>

namespace pendingjournal {
namespace {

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
    const QJsonObject o{
        {QStringLiteral("domain"), row.domain},
        {QStringLiteral("time"), datetime::toText(row.queryTime)},
        {QStringLiteral("counts"), counts},
        {QStringLiteral("date"), datetime::toText(r.baiduindex)},
        {QStringLiteral("first"), r.baiduisfirst},
        {QStringLiteral("answers"), answers},
    };
    return QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
}

// A row as `line` wrote it; false for anything else (a line cut short by
// a crash while it was appended, before it was synced).
bool readLine(const QByteArray &text, PendingRow &row)
{
    const QJsonObject o = QJsonDocument::fromJson(text).object();
    const QJsonArray counts = o.value(QStringLiteral("counts")).toArray();
    const QJsonArray answers = o.value(QStringLiteral("answers")).toArray();
    row.domain = o.value(QStringLiteral("domain")).toString();
    row.queryTime = datetime::fromText(o.value(QStringLiteral("time")).toString());
    row.result.baiduindex = datetime::fromText(o.value(QStringLiteral("date")).toString());
    if (row.domain.isEmpty() || !row.queryTime.isValid() || !row.result.baiduindex.isValid() ||
        counts.size() != QueryResult::CountKinds || answers.size() != qsizetype(row.answers.size()))
        return false;
    for (int kind = 0; kind < QueryResult::CountKinds; ++kind)
        row.result.setCount(kind, std::int32_t(counts[kind].toInteger()));
    row.result.baiduisfirst = o.value(QStringLiteral("first")).toBool();
    for (qsizetype i = 0; i < answers.size(); ++i) {
        const QJsonArray a = answers[i].toArray();
        const std::optional<AnswerOutcome> read = outcome::fromName(a[0].toString());
        if (!read)
            return false;
        row.answers[std::size_t(i)] = AnswerRecord{*read, a[1].toInt(), a[2].toString()};
    }
    return true;
}

} // namespace

QString pathFor(const QString &storePath)
{
    return storeFile(storePath) + QStringLiteral(".pending");
}

QString append(const QString &storePath, const QList<PendingRow> &rows)
{
    QByteArray bytes;
    for (const PendingRow &row : rows)
        bytes += line(row);
    // Counted as kept only once it is on the disk.
    return exportfile::writeWhole(pathFor(storePath), O_WRONLY | O_CREAT | O_APPEND, bytes, true);
}

int replay(const QString &storePath, ResultStore &store)
{
    QFile journal(pathFor(storePath));
    if (!journal.exists())
        return 0;
    if (!journal.open(QIODevice::ReadOnly))
        throw StoreError(journal.errorString().toStdString());
    QList<PendingRow> rows;
    for (const QByteArray &text : journal.readAll().split('\n')) {
        PendingRow row;
        if (readLine(text, row))
            rows << row;
    }
    journal.close();
    ResultStore::Transaction transaction(store);
    for (const PendingRow &row : std::as_const(rows))
        store.appendRow(row.domain, row.queryTime, row.result, row.answers);
    transaction.commit();
    if (!journal.remove())
        throw StoreError("the rows are stored, but " + journal.fileName().toStdString() +
                         " could not be removed: " + journal.errorString().toStdString());
    return int(rows.size());
}

} // namespace pendingjournal
