// A small RAII layer over SQLite's C API: a connection, prepared statements with bound values,
// and reading rows. Every value reaches SQLite as a bound parameter.
#pragma once

#include <QString>
#include <QStringView>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

class SqliteStatement {
public:
    SqliteStatement() = default;
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    bool IsValid() const { return statement_ != nullptr; }

    // Binds text to the 1-based parameter. The text is copied, as UTF-8, into a buffer of the
    // statement that is reused from row to row.
    bool Bind(int index, QStringView text);
    // Binds UTF-8 text, which must stay alive until the statement has run; nothing is copied.
    bool Bind(int index, const char* utf8);

    // Runs one step: true while a row is ready; false when done or failed (see Failed).
    bool Step();
    // True when the last step ended in an error.
    bool Failed() const { return failed_; }
    // Runs a statement that returns no rows; true when it succeeded.
    bool Execute();
    // Makes the statement ready to run again with new values.
    void Reset();

    QString ColumnText(int column) const;
    // The column's UTF-8 bytes; valid until the next step.
    QByteArrayView ColumnUtf8(int column) const;

private:
    friend class SqliteDatabase;
    explicit SqliteStatement(sqlite3_stmt* statement) : statement_(statement) {}
    sqlite3_stmt* statement_ = nullptr;
    bool failed_ = false;
    // Heap buffers only: their data stays put when the statement is moved.
    std::vector<std::vector<char>> utf8_;
};

class SqliteDatabase {
public:
    enum class Mode { ReadOnly, ReadWrite, Create };

    // Opens the database file; nothing when it cannot be opened, with SQLite's reason in `error`
    // when asked for. Create makes a missing file.
    static std::optional<SqliteDatabase> Open(const QString& file, Mode mode, QString* error = nullptr);

    // True when no database has been made in the file yet: it is missing, or it is an empty file,
    // as a first write leaves it when it is cut off or finds the disk full. Any other file counts
    // as made, also one that SQLite would read as an empty database.
    static bool IsNotYetMade(const QString& file);

    SqliteDatabase(SqliteDatabase&& other) noexcept;
    SqliteDatabase& operator=(SqliteDatabase&& other) noexcept;
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;
    ~SqliteDatabase();

    // Runs SQL text that takes no values; true when it succeeded.
    bool Execute(const char* sql);
    // A prepared statement; an invalid one when the SQL does not compile.
    SqliteStatement Prepare(const char* sql);

    // SQLite's text for the last failure on this connection.
    QString ErrorText() const;
    // True when the last failure on this connection was a lock that another connection held.
    bool FailedOnLock() const;

    // A file locked by another connection is waited for, up to two seconds unless set otherwise;
    // once `stop` is set the wait ends at once and the statement fails, so a worker can be stopped
    // promptly. So does a statement under way: one step that passes over many rows can take a
    // good part of a second.
    void StopWaitingWhen(const std::atomic<bool>* stop);
    // How long one statement waits for another connection's lock before it fails.
    void WaitForLocksUpTo(std::chrono::milliseconds limit);

    sqlite3* Handle() const { return db_; }

private:
    struct BusyWait {
        const std::atomic<bool>* stop = nullptr;
        // A save elsewhere holds the file only for the moment of its commit.
        std::chrono::milliseconds limit{2000};
        std::chrono::steady_clock::time_point began;  // of the wait under way
    };
    static int OnBusy(void* wait, int attempts);
    static int OnProgress(void* wait);
    void Close();

    SqliteDatabase(sqlite3* db, std::unique_ptr<BusyWait> busy);
    sqlite3* db_ = nullptr;
    std::unique_ptr<BusyWait> busy_;  // on the heap: SQLite keeps its address across moves
};
