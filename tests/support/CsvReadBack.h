// Reads a CSV or tab-separated file back with Python's csv module, a reader independent of the
// tool's own writer.
#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace luckycode::testing {

using CsvRows = std::vector<QStringList>;

// The rows of the UTF-8 file at `path` (a byte-order mark is dropped) as Python's csv.reader
// gives them with `delimiter`; nothing when python3 is missing or fails.
inline std::optional<CsvRows> ReadBackWithPython(const QString& path, QChar delimiter) {
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) return std::nullopt;
    const QString script = QStringLiteral(
        "import csv, json, sys\n"
        "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
        "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[2]))))\n");
    QProcess process;
    process.start(python, {QStringLiteral("-c"), script, path, QString(delimiter)});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) return std::nullopt;
    const QJsonDocument json = QJsonDocument::fromJson(process.readAllStandardOutput());
    CsvRows rows;
    for (const QJsonValue& row : json.array()) {
        QStringList cells;
        for (const QJsonValue& cell : row.toArray()) cells << cell.toString();
        rows.push_back(cells);
    }
    return rows;
}

}  // namespace luckycode::testing
