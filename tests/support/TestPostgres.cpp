/*
 * Starts, restarts and stops one PostgreSQL server for the tests and runs SQL on its databases.
 * The constructor makes the folder, starts a watchdog shell that waits on a pipe, then runs initdb
 * and pg_ctl through RunCommand, trying up to five fresh ports when the start fails. Each server
 * program run here goes through AsServerUser, so a root process runs it as the unprivileged user.
 * Run keeps one Qt connection per thread and database and reopens it once when the server was
 * restarted. NewDatabase creates each database under a name built from the running test's name and
 * a running number.
 */
#include "TestPostgres.h"

#include "TempDir.h"
#include "database/ConnectionOptions.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <netinet/in.h>
#include <pwd.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {
// The unprivileged user that runs the server when the tests run as root.
constexpr const char* ServerOsUser = "nobody";

std::string Program(const char* name) {
    return std::string(PostgresBinDir) + "/" + name;
}

// The command line that runs program as the server's user: itself when not root.
std::vector<std::string> AsServerUser(std::vector<std::string> command) {
    // The prefix is only needed under root, where the server's programs refuse to run.
    if (geteuid() != 0)
        return command;
    // runuser switches to the server's user and then runs the rest of the line unchanged.
    command.insert(command.begin(), {"runuser", "-u", ServerOsUser, "--"});
    return command;
}

// Runs a command, its output to log; its exit status (-1 when it could not start).
int RunCommand(const std::vector<std::string>& command, const std::string& log) {
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        // In the child only: the log is opened for appending, so several commands can share one
        // log file; if it cannot be opened, output goes wherever the test process's own output
        // goes.
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        std::vector<char*> argv;
        for (const std::string& part : command)
            argv.push_back(const_cast<char*>(part.c_str()));
        argv.push_back(nullptr);
        // execvp searches PATH for argv[0], which is how a bare runuser is found.
        execvp(argv[0], argv.data());
        // Reached only when exec failed; _exit leaves the forked copy without running the parent's
        // atexit handlers or flushing its stdio buffers. The parent then sees status 127.
        _exit(127);
    }
    int status = 0;
    // A signal during the wait interrupts waitpid with EINTR; the wait is simply repeated.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal also counts as -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A loopback port nobody listens on now.
int FreePort() {
    // Binding to port 0 makes the kernel choose a free port, which getsockname then reads back.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (s >= 0)
            close(s);
        throw std::runtime_error("no free loopback port for the test PostgreSQL server");
    }
    // Closing the socket frees the port, so another process can take it before the server binds
    // it; Start retries on a new port for that case.
    close(s);
    return ntohs(address.sin_port);
}

// A database name from the running test's name: lower-case letters, digits and "_".
std::string TestDatabaseName(int number) {
    // The leading "t" makes the name start with a letter. The other characters are letters, digits
    // or "_", and letters are lower case, so the name can go unquoted into CREATE DATABASE.
    std::string name = "t";
    if (const auto* test = testing::UnitTest::GetInstance()->current_test_info())
        name += std::string("_") + test->test_suite_name() + "_" + test->name();
    for (char& c : name)
        c = std::isalnum(static_cast<unsigned char>(c))
                ? static_cast<char>(std::tolower(static_cast<unsigned char>(c)))
                : '_';
    // The number is appended after the cut, so two long test names that share their first 50
    // characters still give distinct names. Example: suite Search, test Insert.One, number 3 gives
    // "t_search_insert_one_3".
    name = name.substr(0, 50);
    return name + "_" + std::to_string(number);
}

// Shared by every thread, so each Qt connection name is unique in the process.
std::atomic<unsigned> ConnectionNumber{0};
} // namespace

bool TTestPostgres::Available() {
    for (const char* name : {"initdb", "pg_ctl", "postgres"})
        if (access(Program(name).c_str(), X_OK) != 0)
            return false;
    // All three server programs must be executable and Qt must offer the QPSQL driver.
    return QSqlDatabase::isDriverAvailable(QStringLiteral("QPSQL"));
}

std::string TTestPostgres::MissingReason() {
    return std::string("PostgreSQL 15 (") + PostgresBinDir +
           ") or Qt's PostgreSQL driver is not installed; scripts/setup.sh installs both";
}

TTestPostgres& TTestPostgres::Server() {
    // Built at the first call and destroyed at normal program exit, when its destructor stops the
    // server. If the constructor throws, the object is not built and the next call tries again.
    static std::unique_ptr<TTestPostgres> server(new TTestPostgres());
    return *server;
}

TTestPostgres::TTestPostgres() {
    std::string pattern = (fs::temp_directory_path() / "kestra-pg-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the new folder's path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a folder for the test PostgreSQL server");
    Folder_ = pattern;
    if (geteuid() == 0) {
        const passwd* user = getpwnam(ServerOsUser);
        // Under root the folder is handed to the server's user, since initdb and the server write
        // into it as that user.
        if (!user || chown(Folder_.c_str(), user->pw_uid, user->pw_gid) != 0)
            throw std::runtime_error(std::string("cannot give the server's folder to ") +
                                     ServerOsUser);
    }
    // The watchdog starts before the server, so a crash during startup still has it stop the
    // server and remove the folder.
    StartWatchdog();
    Start();
}

TTestPostgres::~TTestPostgres() {
    Stop();
    if (WatchdogPipe_ >= 0)
        close(WatchdogPipe_); // the watchdog removes the folder
}

void TTestPostgres::StartWatchdog() {
    int ends[2];
    // O_CLOEXEC keeps the write end out of every program this process execs, the watchdog's own
    // shell included; any process that held it would keep the watchdog waiting.
    if (pipe2(ends, O_CLOEXEC) != 0)
        throw std::runtime_error("cannot make the test server's watchdog pipe");
    // The shell blocks in read until the pipe ends, then stops the server at once (immediate mode)
    // and deletes the folder. Each argument is wrapped in single quotes.
    const std::string stop =
        "read _; " +
        [&] {
            std::string line;
            for (const std::string& part : AsServerUser(
                     {Program("pg_ctl"), "-D", Folder_ + "/data", "-m", "immediate", "-w", "stop"}))
                line += "'" + part + "' ";
            return line;
        }() +
        ">/dev/null 2>&1; rm -rf '" + Folder_ + "'";
    const pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("cannot start the test server's watchdog");
    if (child == 0) {
        // A session of its own: a signal to the test's process group does not reach it.
        setsid();
        dup2(ends[0], 0);
        execl("/bin/sh", "sh", "-c", stop.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // The parent keeps only the write end; the child's copy of the read end is all the watchdog
    // needs.
    close(ends[0]);
    WatchdogPipe_ = ends[1];
}

void TTestPostgres::Start() {
    // The server's own log is made by the server's user; the others by this process.
    const std::string data = Folder_ + "/data", initdbLog = Folder_ + "/initdb.log";
    // Trust authentication is the default for every user, UTF-8 with the C.UTF-8 locale, and
    // --no-sync skips flushing the new files to disk.
    if (RunCommand(AsServerUser({Program("initdb"), "-D", data, "-U", TestPostgresUser, "-A",
                                 "trust", "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"}),
                   initdbLog) != 0)
        throw std::runtime_error("initdb failed:\n" + ReadWholeFile(initdbLog));
    // One user must give a password, so that a test sees what a user without one is told.
    const std::string hba = data + "/pg_hba.conf";
    if (!WriteWholeFile(hba, std::string("host all ") + TestPostgresPasswordUser +
                                 " 127.0.0.1/32 scram-sha-256\n" + ReadWholeFile(hba)))
        throw std::runtime_error("cannot write " + hba);
    // A port taken between the look and the start is looked for again.
    for (int attempt = 0; attempt < 5 && !Running_; ++attempt) {
        Port_ = FreePort();
        Running_ = Launch();
    }
    if (!Running_)
        throw std::runtime_error("the test PostgreSQL server did not start:\n" +
                                 ReadWholeFile(Folder_ + "/pg_ctl.log") +
                                 ReadWholeFile(Folder_ + "/server.log"));
}

bool TTestPostgres::Launch() {
    // -k puts the Unix sockets in the folder; fsync, synchronous commit and full-page writes are
    // turned off, trading durability for speed.
    const std::string options = "-p " + std::to_string(Port_) + " -k " + Folder_ +
                                " -c listen_addresses=127.0.0.1 -c fsync=off"
                                " -c synchronous_commit=off -c full_page_writes=off";
    // pg_ctl -w waits up to 60 seconds (-t 60) for the server to accept connections, and exits
    // with 0 only then.
    return RunCommand(
               AsServerUser({Program("pg_ctl"), "-D", Folder_ + "/data", "-l",
                             Folder_ + "/server.log", "-w", "-t", "60", "-o", options, "start"}),
               Folder_ + "/pg_ctl.log") == 0;
}

void TTestPostgres::StartServer() {
    if (Running_)
        return;
    // The relaunch uses the same Port_ without trying another port, so connection settings handed
    // out earlier stay valid.
    Running_ = Launch();
    if (!Running_)
        throw std::runtime_error("the test PostgreSQL server did not start again:\n" +
                                 ReadWholeFile(Folder_ + "/pg_ctl.log") +
                                 ReadWholeFile(Folder_ + "/server.log"));
}

void TTestPostgres::Stop() noexcept {
    if (!Running_)
        return;
    // Cleared before the stop command, so a second Stop (from the destructor after StopServer)
    // does nothing.
    Running_ = false;
    RunCommand(
        AsServerUser({Program("pg_ctl"), "-D", Folder_ + "/data", "-m", "fast", "-w", "stop"}),
        "/dev/null");
}

void TTestPostgres::Exec(const std::string& database, const std::string& sql) const {
    Run(database, sql);
}

QVariant TTestPostgres::QueryFirst(const std::string& database, const std::string& sql) const {
    return Run(database, sql);
}

namespace {
// Each thread's connections to the test server's databases, kept between statements (a
// test that checks hundreds of rows one by one would otherwise open hundreds of sessions)
// and closed when the thread ends.
struct TThreadConnections {
    std::map<std::string, QString> Names; // database name -> Qt connection name
    ~TThreadConnections() {
        for (const auto& [database, name] : Names) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
};
thread_local TThreadConnections ThreadConnections;
} // namespace

QVariant TTestPostgres::Run(const std::string& database, const std::string& sql) const {
    // operator[] inserts an empty name the first time this thread uses this database; a Qt
    // connection may only be used from the thread that created it, hence one map per thread.
    QString& name = ThreadConnections.Names[database];
    if (name.isEmpty()) {
        name = QStringLiteral("kestra-test-pg-%1").arg(++ConnectionNumber);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(QStringLiteral("127.0.0.1"));
        db.setPort(Port_);
        db.setDatabaseName(QString::fromStdString(database));
        db.setUserName(QString::fromLatin1(TestPostgresUser));
        db.setConnectOptions(QStringLiteral("sslmode=disable"));
    }
    // false: fetch the connection without opening it, so the open below can report its error.
    QSqlDatabase db = QSqlDatabase::database(name, false);
    if (!db.isOpen() && !db.open())
        throw std::runtime_error(db.lastError().text().toStdString());
    QSqlQuery query(db);
    bool ok = query.exec(QString::fromStdString(sql));
    // After StopServer and StartServer the kept session is gone. The connection is reopened and
    // the statement retried once; a second failure is reported like any other.
    if (!ok && ServerConnectionLost(db.driver())) { // the server was restarted since
        db.close();
        if (!db.open())
            throw std::runtime_error(db.lastError().text().toStdString());
        query = QSqlQuery(db);
        ok = query.exec(QString::fromStdString(sql));
    }
    if (!ok)
        throw std::runtime_error(query.lastError().text().toStdString() + " in: " + sql);
    // Only a query that returns rows and has a non-Null first column yields a value; everything
    // else gives an invalid QVariant.
    if (query.isSelect() && query.next() && !query.isNull(0))
        return query.value(0);
    return {};
}

TCatalogLocation TTestPostgres::NewDatabase() {
    TCatalogLocation location;
    location.Kind = TCatalogKind::PostgreSQL;
    location.Host = "127.0.0.1";
    location.Port = Port_;
    // Databases_ counts this server's databases, so repeated calls in one test get new names.
    location.Database = TestDatabaseName(++Databases_);
    location.User = TestPostgresUser;
    location.SslMode = "disable";
    // The command runs in the maintenance database "postgres". template0 gives an empty database,
    // and FILE_COPY copies the template's files directly rather than through the write-ahead log.
    Exec("postgres", "CREATE DATABASE " + location.Database +
                         " TEMPLATE template0 ENCODING 'UTF8' STRATEGY FILE_COPY");
    return location;
}
