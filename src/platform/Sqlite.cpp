#include "Sqlite.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QStringEncoder>
#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace {
// A statement waits for another connection's lock in steps this long.
constexpr std::chrono::milliseconds kBusyStep{5};
// How often a running statement looks at the stop flag, in virtual machine instructions: a few
// microseconds apart.
constexpr int kProgressSteps = 1000;
}  // namespace

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), failed_(other.failed_), utf8_(std::move(other.utf8_))
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(statement_);
        statement_ = std::exchange(other.statement_, nullptr);
        failed_ = other.failed_;
        utf8_ = std::move(other.utf8_);
    }
    return *this;
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(statement_);
}

bool SqliteStatement::Bind(int index, QStringView text)
{
    // The database stores UTF-8: encoding here, into a reused buffer, spares SQLite a conversion
    // and an allocation per value.
    if (!statement_ || index < 1)
        return false;
    if (utf8_.size() < static_cast<size_t>(index))
        utf8_.resize(static_cast<size_t>(index));
    std::vector<char>& buffer = utf8_[static_cast<size_t>(index) - 1];
    // At least one byte, so that an empty text has a data pointer and is not stored as NULL.
    const size_t needed = std::max<size_t>(static_cast<size_t>(text.size()) * 3, 1);
    if (buffer.size() < needed)
        buffer.resize(needed);
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    const char* end = encoder.appendToBuffer(buffer.data(), text);
    return sqlite3_bind_text(statement_, index, buffer.data(), static_cast<int>(end - buffer.data()),
                             SQLITE_STATIC) == SQLITE_OK;
}

bool SqliteStatement::Bind(int index, const char* utf8)
{
    return statement_ && sqlite3_bind_text(statement_, index, utf8, -1, SQLITE_STATIC) == SQLITE_OK;
}

bool SqliteStatement::Step()
{
    if (!statement_) {
        failed_ = true;
        return false;
    }
    const int rc = sqlite3_step(statement_);
    failed_ = rc != SQLITE_ROW && rc != SQLITE_DONE;
    return rc == SQLITE_ROW;
}

bool SqliteStatement::Execute()
{
    while (Step()) {
    }
    return !failed_;
}

void SqliteStatement::Reset()
{
    if (statement_) {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    failed_ = false;
}

QString SqliteStatement::ColumnText(int column) const
{
    // Read as stored, UTF-8: asking for UTF-16 would make SQLite convert into a buffer of its own.
    const QByteArrayView text = ColumnUtf8(column);
    return text.data() ? QString::fromUtf8(text) : QString();
}

QByteArrayView SqliteStatement::ColumnUtf8(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    const int bytes = sqlite3_column_bytes(statement_, column);
    return text ? QByteArrayView(text, bytes) : QByteArrayView();
}

std::optional<SqliteDatabase> SqliteDatabase::Open(const QString& file, Mode mode, QString* error)
{
    int flags = SQLITE_OPEN_NOMUTEX;
    switch (mode) {
    case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case Mode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::Create: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    }
    sqlite3* db = nullptr;
    const QByteArray path = file.toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, flags, nullptr) != SQLITE_OK) {
        if (error)
            *error = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(SQLITE_NOMEM));
        sqlite3_close(db);
        return std::nullopt;
    }
    auto busy = std::make_unique<BusyWait>();
    sqlite3_busy_handler(db, &SqliteDatabase::OnBusy, busy.get());
    return SqliteDatabase(db, std::move(busy));
}

bool SqliteDatabase::IsNotYetMade(const QString& file)
{
    const QFileInfo info(file);
    return !info.exists() || (info.isFile() && info.size() == 0);
}

SqliteDatabase::SqliteDatabase(sqlite3* db, std::unique_ptr<BusyWait> busy) : db_(db), busy_(std::move(busy))
{
}

int SqliteDatabase::OnBusy(void* wait, int attempts)
{
    auto* busy = static_cast<BusyWait*>(wait);
    const auto now = std::chrono::steady_clock::now();
    if (attempts == 0)
        busy->began = now;
    // Counted on the clock: a loaded machine oversleeps every step.
    const auto left = busy->limit - (now - busy->began);
    if (left <= left.zero() || (busy->stop && busy->stop->load(std::memory_order_relaxed)))
        return 0;
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(kBusyStep, left));
    return 1;
}

int SqliteDatabase::OnProgress(void* wait)
{
    const auto* busy = static_cast<const BusyWait*>(wait);
    return busy->stop && busy->stop->load(std::memory_order_relaxed) ? 1 : 0;
}

void SqliteDatabase::StopWaitingWhen(const std::atomic<bool>* stop)
{
    busy_->stop = stop;
    sqlite3_progress_handler(db_, stop ? kProgressSteps : 0, stop ? &SqliteDatabase::OnProgress : nullptr, busy_.get());
}

void SqliteDatabase::WaitForLocksUpTo(std::chrono::milliseconds limit)
{
    busy_->limit = limit;
}

QString SqliteDatabase::ErrorText() const
{
    return QString::fromUtf8(sqlite3_errmsg(db_));
}

bool SqliteDatabase::FailedOnLock() const
{
    const int code = sqlite3_errcode(db_) & 0xff;  // the primary code of an extended one
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

SqliteDatabase::SqliteDatabase(SqliteDatabase&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), busy_(std::move(other.busy_))
{
}

SqliteDatabase& SqliteDatabase::operator=(SqliteDatabase&& other) noexcept
{
    if (this != &other) {
        // close_v2, as in the destructor: plain close fails and leaks while a statement is open.
        Close();
        db_ = std::exchange(other.db_, nullptr);
        busy_ = std::move(other.busy_);
    }
    return *this;
}

SqliteDatabase::~SqliteDatabase()
{
    // Statements are finalized by their own destructors first; close_v2 copes with any left.
    Close();
}

void SqliteDatabase::Close()
{
    // A statement left open keeps the connection alive after this object is gone: it must no
    // longer reach the wait state this object owns.
    if (db_) {
        sqlite3_busy_handler(db_, nullptr, nullptr);
        sqlite3_progress_handler(db_, 0, nullptr, nullptr);
    }
    sqlite3_close_v2(db_);
}

bool SqliteDatabase::Execute(const char* sql)
{
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

SqliteStatement SqliteDatabase::Prepare(const char* sql)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return SqliteStatement();
    }
    return SqliteStatement(statement);
}
