#include "database/Connection.h"

#include "core/DebugTrace.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "database/DatabaseGate.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <atomic>
#include <cctype>
#include <cstring>
#include <sqlite3.h>

namespace {
std::atomic<unsigned long long> ConnectionCounter{0};

// Length of a case-insensitive keyword at pos followed by at least one blank, else 0.
size_t KeywordAt(const std::string& text, size_t pos, const char* keyword) {
    size_t i = 0;
    for (; keyword[i]; ++i) {
        if (pos + i >= text.size() ||
            std::tolower(static_cast<unsigned char>(text[pos + i])) != keyword[i])
            return 0;
    }
    if (pos + i >= text.size() || !std::isspace(static_cast<unsigned char>(text[pos + i])))
        return 0;
    return i;
}

size_t SkipBlanks(const std::string& text, size_t pos) {
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    return pos;
}

std::string ErrorText(const QSqlError& error) {
    return error.text().toStdString();
}

} // namespace

void SetCheckpointOnClose(QSqlDatabase& db, bool allowed) {
    QVariant handle = db.driver()->handle();
    if (!handle.isValid() || std::strcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    if (sqlite3* sqlite = *static_cast<sqlite3* const*>(handle.constData()))
        sqlite3_db_config(sqlite, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, allowed ? 0 : 1, nullptr);
}

std::string RewriteTop(const std::string& statement, int skip) {
    size_t pos = SkipBlanks(statement, 0);
    size_t length = KeywordAt(statement, pos, "select");
    if (length == 0)
        return statement;
    pos = SkipBlanks(statement, pos + length);
    length = KeywordAt(statement, pos, "top");
    if (length == 0)
        return statement;
    pos = SkipBlanks(statement, pos + length);
    size_t digits = pos;
    while (digits < statement.size() && std::isdigit(static_cast<unsigned char>(statement[digits])))
        ++digits;
    if (digits == pos || digits >= statement.size() ||
        !std::isspace(static_cast<unsigned char>(statement[digits])))
        return statement;
    long long count = std::stoll(statement.substr(pos, digits - pos));
    std::string rest = statement.substr(SkipBlanks(statement, digits));
    while (!rest.empty() &&
           (std::isspace(static_cast<unsigned char>(rest.back())) || rest.back() == ';'))
        rest.pop_back();
    std::string result = "select " + rest + " LIMIT ";
    if (skip <= 0)
        return result + std::to_string(count);
    long long kept = count > skip ? count - skip : 0;
    return result + std::to_string(kept) + " OFFSET " + std::to_string(skip);
}

QString DatabaseUri(const std::string& file) {
    QByteArray path = QUrl::toPercentEncoding(QString::fromStdString(file), "/");
    return QStringLiteral("file:") + QString::fromLatin1(path) + QStringLiteral("?mode=rw");
}

void OpenDatabaseConnection(QSqlDatabase& db, const std::string& file) {
    db.setDatabaseName(DatabaseUri(file));
    db.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(DatabaseBusyTimeoutMs));
    if (!db.open())
        throw EDatabaseError("cannot open " + file + ": " + ErrorText(db.lastError()));
    // The last connection to close would otherwise checkpoint the WAL into the file and
    // sync it, which costs tens of milliseconds for every short operation of a worker. The
    // WAL is checkpointed as it grows instead, folded in by compaction at every start and
    // at a normal end of the program (WalFold.h).
    SetCheckpointOnClose(db, false);
    // A compacted copy comes back in rollback mode, so WAL is asked for on every connection.
    // In WAL mode NORMAL synchronisation loses nothing when the process dies.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=NORMAL"}) {
        QSqlQuery query(db);
        if (!query.exec(QString::fromLatin1(pragma)))
            throw EDatabaseError(std::string(pragma) + ": " + ErrorText(query.lastError()));
    }
}

TConnection::TConnection()
    : TConnection(CurrentDataLocation().DataDir() + DatabaseFileName, true) {}

TConnection::TConnection(const std::string& file, bool holdGate) {
    if (holdGate)
        Gate_ = std::make_unique<TSharedGateHold>();
    Name_ = QStringLiteral("kestra-%1").arg(++ConnectionCounter);
    Db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), Name_);
    try {
        OpenDatabaseConnection(Db_, file);
    } catch (const EDatabaseError& error) {
        Db_.close();
        KESTRA_TRACE(error.what());
    }
}

TConnection::~TConnection() {
    Db_.close();
    Db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(Name_);
}

bool TConnection::IsOpen() const {
    return Db_.isOpen();
}

void TConnection::RequireOpen() const {
    if (!Db_.isOpen())
        throw EDatabaseError("the database is not open");
}

void TConnection::Exec(const std::string& statement) {
    RequireOpen();
    QSqlQuery query(Db_);
    CheckQuery(query.exec(QString::fromStdString(RewriteTop(statement))), query, statement.c_str());
}

QSqlQuery TConnection::Prepare(const std::string& statement, int skip) {
    RequireOpen();
    QSqlQuery query(Db_);
    query.setForwardOnly(true);
    CheckQuery(query.prepare(QString::fromStdString(RewriteTop(statement, skip))), query,
               statement.c_str());
    return query;
}

void TConnection::Run(QSqlQuery& query) {
    CheckQuery(query.exec(), query, query.lastQuery().toStdString().c_str());
}

void TConnection::RunInTransaction(QSqlQuery& query) {
    BeginImmediate();
    try {
        Run(query);
        query.finish();
        Commit();
    } catch (...) {
        Rollback();
        throw;
    }
}

void TConnection::Rollback() noexcept {
    try {
        if (Db_.isOpen()) {
            QSqlQuery query(Db_);
            query.exec(QStringLiteral("ROLLBACK"));
        }
    } catch (...) {
    }
}

void CheckQuery(bool ok, const QSqlQuery& query, const char* what) {
    if (!ok)
        throw EDatabaseError(std::string(what) + ": " + ErrorText(query.lastError()));
}

bool IsKeyTakenError(const QSqlQuery& query) {
    // SQLite's extended codes for a taken primary key or unique value; the plain constraint
    // code when extended codes are off, told apart by its message.
    constexpr int ConstraintPrimaryKey = 1555, ConstraintUnique = 2067, Constraint = 19;
    QSqlError error = query.lastError();
    bool ok = false;
    int code = error.nativeErrorCode().toInt(&ok);
    if (!ok)
        return false;
    if (code == ConstraintPrimaryKey || code == ConstraintUnique)
        return true;
    return code == Constraint && error.databaseText().contains(QStringLiteral("UNIQUE constraint"));
}

QVariant TextValue(const std::string& text) {
    // A null QString would be bound as Null; an empty text must stay empty text.
    if (text.empty())
        return QVariant(QString(QStringLiteral("")));
    return QVariant(QString::fromStdString(text));
}

QVariant BoolValue(bool value) {
    return QVariant(value ? 1 : 0);
}

QVariant NullValue() {
    return QVariant();
}
