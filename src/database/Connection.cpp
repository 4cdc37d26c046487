#include "database/Connection.h"

#include "core/DebugTrace.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "database/CatalogOutage.h"
#include "database/DatabaseGate.h"
#include "database/KeptConnection.h"

#include <QSqlError>
#include <atomic>
#include <cctype>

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

std::string SqlTextLiteral(const std::string& text) {
    std::string literal = "'";
    for (char character : text) {
        literal += character;
        if (character == '\'')
            literal += '\'';
    }
    return literal + "'";
}

namespace {
// CurrentCatalog(), its file settled when it is the data folder's.
TCatalogLocation ProgramCatalog() {
    TCatalogLocation location = CurrentCatalog();
    if (!location.IsServer() && location.File.empty())
        location.File = CurrentDataLocation().DataDir() + DatabaseFileName;
    return location;
}

TCatalogLocation FileCatalog(const std::string& file) {
    TCatalogLocation location;
    location.File = file;
    return location;
}
} // namespace

TConnection::TConnection() : TConnection(ProgramCatalog(), true) {}

TConnection::TConnection(const std::string& file, bool holdGate)
    : TConnection(FileCatalog(file), holdGate) {}

TConnection::TConnection(const TCatalogLocation& location, bool holdGate)
    : Dialect_(location.Kind) {
    if (holdGate) {
        Gate_ = std::make_unique<TSharedGateHold>();
        if (QSqlDatabase* kept = TakeKeptConnection(location, OpenProblem_)) {
            Db_ = *kept;
            Kept_ = true;
            return;
        }
        if (!OpenProblem_.empty())
            return; // the server was asked just now: every statement fails with its answer
    }
    Name_ = QStringLiteral("kestra-%1").arg(++ConnectionCounter);
    Db_ = QSqlDatabase::addDatabase(QString::fromLatin1(Dialect_.DriverName()), Name_);
    try {
        OpenCatalogConnection(Db_, location);
    } catch (const EDatabaseError& error) {
        Db_.close();
        OpenProblem_ = error.what();
        KESTRA_TRACE(error.what());
    }
}

namespace {
// The writers' queue of the whole process. Recursive: a thread that writes through a second
// connection while its first holds a transaction meets SQLite's busy timeout as before,
// not a deadlock of its own.
std::recursive_mutex WriterMutex;

// Whether a statement may write: anything but a read. Reads start with SELECT (or WITH
// for a read with a common table expression, which this program does not write with).
bool MayWrite(const QString& statement) {
    // Every statement passes here: a view, not a trimmed copy.
    const QStringView text = QStringView(statement).trimmed();
    for (const char* read : {"select", "with", "pragma"})
        if (text.startsWith(QLatin1String(read), Qt::CaseInsensitive))
            return false;
    return true;
}
} // namespace

TConnection::~TConnection() {
    if (Kept_) {
        // A transaction left open ends here, as closing the connection would end it.
        if (Writer_.owns_lock())
            Rollback();
        Db_ = QSqlDatabase();
        ReturnKeptConnection();
        return;
    }
    Db_.close();
    Db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(Name_);
}

bool TConnection::IsOpen() const {
    return Db_.isOpen();
}

void TConnection::RequireOpen() const {
    if (Db_.isOpen())
        return;
    if (IsServerUnreachable(OpenProblem_))
        NoteCatalogUnreachable();
    throw EDatabaseError(OpenProblem_.empty() ? "the database is not open" : OpenProblem_);
}

void TConnection::ExecRaw(const std::string& statement) {
    // A server prepares only reads and writes of rows: a PREPARE of BEGIN, SAVEPOINT or a
    // schema statement fails there and spoils the transaction it runs in.
    if (QSqlQuery* kept = Dialect_.IsServer() ? nullptr : TakeKept(statement)) {
        const bool ok = kept->exec();
        CheckQuery(ok, *kept, statement.c_str()); // reads the error before Release ends it
        Release(*kept);
        return;
    }
    RequireOpen();
    QSqlQuery query(Db_);
    CheckQuery(query.exec(QString::fromStdString(RewriteTop(statement))), query, statement.c_str());
}

void TConnection::Exec(const std::string& statement) {
    std::unique_lock<std::recursive_mutex> writer(WriterMutex, std::defer_lock);
    if (!Writer_.owns_lock() && MayWrite(QString::fromStdString(statement)))
        writer.lock();
    ExecRaw(statement);
}

void TConnection::BeginImmediate() {
    Writer_ = std::unique_lock<std::recursive_mutex>(WriterMutex);
    try {
        ExecRaw(Dialect_.BeginWrite());
    } catch (...) {
        Writer_.unlock();
        throw;
    }
}

void TConnection::Commit() {
    ExecRaw("COMMIT");
    if (Writer_.owns_lock())
        Writer_.unlock();
}

QSqlQuery TConnection::Prepare(const std::string& statement, int skip) {
    RequireOpen();
    QSqlQuery query(Db_);
    query.setForwardOnly(true);
    CheckQuery(query.prepare(QString::fromStdString(RewriteTop(statement, skip))), query,
               statement.c_str());
    return query;
}

QSqlQuery* TConnection::TakeKept(const std::string& statement, int skip) {
    if (!Kept_ || !Db_.isOpen())
        return nullptr;
    return TakeKeptStatement(QString::fromStdString(RewriteTop(statement, skip)));
}

void TConnection::Release(QSqlQuery& kept) {
    ReturnKeptStatement(kept.lastQuery());
}

void TConnection::Run(QSqlQuery& query) {
    std::unique_lock<std::recursive_mutex> writer(WriterMutex, std::defer_lock);
    if (!Writer_.owns_lock() && MayWrite(query.lastQuery()))
        writer.lock();
    CheckQuery(query.exec(), query, query.lastQuery().toStdString().c_str());
}

int TConnection::RunInTransaction(QSqlQuery& query) {
    BeginImmediate();
    try {
        Run(query);
        const int changed = query.numRowsAffected(); // gone once the query is finished
        query.finish();
        Commit();
        return changed;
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
    if (Writer_.owns_lock())
        Writer_.unlock();
}

void CheckQuery(bool ok, const QSqlQuery& query, const char* what) {
    if (ok)
        return;
    // The thread's kept connection is opened anew by its next operation (KeptConnection.h).
    if (ServerConnectionLost(query.driver()))
        NoteCatalogUnreachable();
    throw EDatabaseError(std::string(what) + ": " + ErrorText(query.lastError()));
}

bool IsKeyTakenError(const QSqlQuery& query) {
    // PostgreSQL's SQLSTATE unique_violation.
    QSqlError error = query.lastError();
    if (error.nativeErrorCode() == QStringLiteral("23505"))
        return true;
    // SQLite's extended codes for a taken primary key or unique value; the plain constraint
    // code when extended codes are off, told apart by its message.
    constexpr int ConstraintPrimaryKey = 1555, ConstraintUnique = 2067, Constraint = 19;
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
