#pragma once
// A PostgreSQL server of the tests' own, on a free loopback port in a temporary folder.
//
// The first test that asks for it starts it: initdb into the folder and pg_ctl start, with
// its sockets in the folder, listening on 127.0.0.1 only, fsync off. The server must not
// run as root and the tests run as root in CI, so a root process runs the server's
// programs as user nobody, the folder given to it. Each test case gets a database of its
// own (NewDatabase). The server is stopped when the test program ends; a watchdog process
// stops it and removes the folder when the program dies any other way (a crash, a kill).
//
//     if (!TTestPostgres::Available())
//         GTEST_SKIP() << TTestPostgres::MissingReason();
//     TCatalogLocation catalog = TTestPostgres::Server().NewDatabase();
#include "core/CatalogLocation.h"

#include <QVariant>
#include <string>

class TTestPostgres {
public:
    // True when PostgreSQL's programs are installed (scripts/setup.sh installs them).
    static bool Available();
    // Why the PostgreSQL tests are skipped.
    static std::string MissingReason();
    // The process's server, started at the first call; throws std::runtime_error with the
    // server's log when it cannot start.
    static TTestPostgres& Server();

    int Port() const { return Port_; }
    // A new empty database, named after the running test, for user kestra without a
    // password (the server trusts loopback connections).
    TCatalogLocation NewDatabase();
    // Runs SQL (one or more statements) on a database of the server as its owner; throws
    // std::runtime_error on an error.
    void Exec(const std::string& database, const std::string& sql) const;
    // The first column of the first row; an invalid QVariant when there is none or it is
    // Null. Throws std::runtime_error on an error.
    QVariant QueryFirst(const std::string& database, const std::string& sql) const;

    // Stops the server (fast: its sessions end at once) and starts it again on the same
    // folder and port, for tests of a server that goes away. StartServer throws
    // std::runtime_error with the server's log when it cannot start.
    void StopServer() noexcept { Stop(); }
    void StartServer();

    ~TTestPostgres();
    TTestPostgres(const TTestPostgres&) = delete;
    TTestPostgres& operator=(const TTestPostgres&) = delete;

private:
    TTestPostgres();
    void Start();
    // pg_ctl start on Port_; true when the server runs.
    bool Launch();
    void StartWatchdog();
    void Stop() noexcept;
    // Runs sql on a connection of its own to database; the first column of its first row.
    QVariant Run(const std::string& database, const std::string& sql) const;

    std::string Folder_;
    int Port_ = 0;
    int WatchdogPipe_ = -1;
    bool Running_ = false;
    int Databases_ = 0;
};

// The server's user name and the PostgreSQL programs' folder.
inline constexpr const char* TestPostgresUser = "kestra";
// A user the server asks a password of over loopback (every other user it trusts).
inline constexpr const char* TestPostgresPasswordUser = "kestra_password";
inline constexpr const char* PostgresBinDir = "/usr/lib/postgresql/15/bin";
