#include "ResultsDatabase.h"

#include "AppPaths.h"
#include "ReleaseInBackground.h"
#include "Sqlite.h"
#include "TextRules.h"

namespace ResultsDatabase {

QString ResultsFile()
{
    const QString folder = AppPaths::ApplicationFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/varnta");
}

void CreateIfMissing(const QString& file)
{
    // Without a name there is no file to make (the program's folder cannot be found).
    if (file.isEmpty() || !SqliteDatabase::IsNotYetMade(file))
        return;
    auto db = SqliteDatabase::Open(file, SqliteDatabase::Mode::Create);
    if (db)
        db->Execute("create table preferences (name varchar, pagecount varchar, filepath varchar, filetype varchar)");
}

SaveResult Save(const QString& file, const ResultRows& rows, const std::atomic<bool>* stop, QString* error)
{
    const auto stopped = [stop] { return stop && stop->load(std::memory_order_relaxed); };
    if (file.isEmpty()) {
        if (error)
            *error = QStringLiteral("the program's folder cannot be found");
        return SaveResult::Failed;
    }
    // Opening does not create: only the start-up makes the file.
    auto db = SqliteDatabase::Open(file, SqliteDatabase::Mode::ReadWrite, error);
    if (!db)
        return SaveResult::Failed;
    db->StopWaitingWhen(stop);
    // The reason is taken before the rollback, which would replace it.
    const auto abandon = [&](SaveResult result) {
        if (result == SaveResult::Failed && error)
            *error = db->ErrorText();
        db->Execute("rollback");
        return result;
    };
    const auto failed = [&] { return abandon(stopped() ? SaveResult::Stopped : SaveResult::Failed); };
    if (!db->Execute("begin transaction"))
        return failed();
    if (!db->Execute("delete from preferences where rowid>0"))
        return failed();
    SqliteStatement insert =
        db->Prepare("insert into preferences (name, pagecount, filepath, filetype) values (?, ?, ?, ?)");
    if (!insert.IsValid())
        return failed();
    for (const ResultRow& row : rows) {
        if (stopped())
            return abandon(SaveResult::Stopped);
        insert.Bind(1, row.name);
        insert.Bind(2, row.pagecount);
        insert.Bind(3, row.filepath);
        insert.Bind(4, row.filetype);
        const bool inserted = insert.Execute();
        insert.Reset();
        if (!inserted)
            return failed();
    }
    // A stop that came with the last row, or before an empty list, still abandons the save.
    if (stopped())
        return abandon(SaveResult::Stopped);
    if (!db->Execute("end transaction"))
        return failed();
    return SaveResult::Saved;
}

std::optional<ResultRows> Load(const QString& file, const QString& type, const std::atomic<bool>* stop)
{
    // Read-write, though only read: after a crash during a save SQLite must roll the file back to
    // the previous rows, which a read-only connection refuses to do. Opening never creates.
    auto db = SqliteDatabase::Open(file, SqliteDatabase::Mode::ReadWrite);
    if (!db)
        return std::nullopt;
    db->StopWaitingWhen(stop);
    const bool all = TextEquals(type, u"All");
    SqliteStatement select =
        all ? db->Prepare("select rowid,name, pagecount, filepath, filetype from preferences")
            : db->Prepare("select rowid,name, pagecount, filepath, filetype from preferences "
                          "where filetype=? collate nocase");
    if (!select.IsValid())
        return std::nullopt;
    if (!all)
        select.Bind(1, type);

    ResultRows rows;
    QString lastPath;
    QByteArray lastPathUtf8;
    while (select.Step()) {
        if (stop && stop->load(std::memory_order_relaxed)) {
            ReleaseInBackground(std::move(rows));  // a big part-list must not hold up the stop
            return std::nullopt;
        }
        ResultRow row;
        row.name = select.ColumnText(1);
        row.pagecount = select.ColumnText(2);
        // Rows of one folder follow each other: share one path text between them.
        const QByteArrayView path = select.ColumnUtf8(3);
        if (rows.isEmpty() || path != lastPathUtf8) {
            lastPathUtf8 = path.toByteArray();
            lastPath = QString::fromUtf8(path);
        }
        row.filepath = lastPath;
        row.filetype = select.ColumnText(4);
        rows.append(std::move(row));
    }
    if (select.Failed() || rows.isEmpty())
        return std::nullopt;
    return rows;
}

}  // namespace ResultsDatabase

