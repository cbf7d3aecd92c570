/*
 * Turns history rows into CSV bytes. The header is the list's captions, then each engine's
 * columns, then 未取得. Each row is the list's cells passed through forSheet, then the engines'
 * cells, then the row's reasons for figures not obtained.
 */
#include "CsvWriter.h"

#include "ResultCells.h"

namespace csv {

QByteArray record(const QStringList &fields)
{
    QByteArray out;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        const QByteArray f = fields[i].toUtf8();
        // A field is quoted only when needed. For example, a"b becomes "a""b", while plain text is
        // written as it is.
        if (f.contains(',') || f.contains('"') || f.contains('\n') || f.contains('\r')) {
            out += '"';
            out += QByteArray(f).replace("\"", "\"\"");
            out += '"';
        } else {
            out += f;
        }
    }
    return out + "\r\n";
}

QByteArray resultsFile(const QList<HistoryRow> &rows, const QList<Engine> &engines)
{
    const QList<resultcells::EngineColumn> columns = resultcells::engineColumns(engines);
    QStringList header = resultcells::captions(engines);
    header << QStringLiteral("未取得");
    QByteArray out = "\xEF\xBB\xBF" + record(header);
    for (qsizetype r = 0; r < rows.size(); ++r) {
        QStringList fields;
        for (int c = 0; c < resultcells::ColumnCount; ++c)
            fields << resultcells::forSheet(resultcells::exportText(rows[r], int(r) + 1, c));
        for (const resultcells::EngineColumn &column : columns)
            fields << resultcells::exportText(rows[r], column);
        fields << resultcells::notObtained(rows[r], engines);
        out += record(fields);
    }
    return out;
}

} // namespace csv
