#pragma once
// Reads the records an export lists from the catalog, on a read-only connection of its own:
// it takes no lock of the program's, never writes, and works beside a running Kestra. A
// catalog file is read straight through SQLite (whose WAL it reads like any reader), the
// fastest way through a large catalog; a catalog on a server (CurrentCatalog()) through
// Qt's driver, in read-only transactions.
#include "core/CreditRecord.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;
class TConnection;

class TCreditReader {
public:
    // Opens the file read-only, or the server's catalog when the program's catalog is on a
    // server (the file is then not the catalog and is not read); Problem() says why when it
    // cannot.
    explicit TCreditReader(const std::string& catalogFile);
    ~TCreditReader();
    TCreditReader(const TCreditReader&) = delete;
    TCreditReader& operator=(const TCreditReader&) = delete;

    const std::string& Problem() const { return Problem_; }

    // The search named so (without regard to case) or with that SearchId; nullopt with
    // Problem set when there is none.
    std::optional<int> FindSearch(const std::string& nameOrId);
    std::string SearchName(int searchId);
    // Pictures of the search (pictureIds empty) or only those listed.
    int Count(int searchId, const std::vector<int>& pictureIds, bool unknownLicenseOnly);
    // Hands each picture to each, newest first, until each returns false. File paths lie
    // in the search's folder of storageDir (with its trailing "/"), or in searchFolder (with
    // its trailing "/") when it is given: a copy of that folder. False (Problem set) when
    // the read failed.
    bool Read(int searchId, const std::vector<int>& pictureIds, const std::string& storageDir,
              const std::function<bool(const TCreditRecord&)>& each,
              const std::string& searchFolder = "");

private:
    // The same reads on a server's catalog.
    std::optional<int> FindServerSearch(const std::string& nameOrId);
    int ServerCount(const std::string& sql);
    bool ReadServer(const std::string& sql, const std::string& storageDir,
                    const std::string& searchFolder, const std::string& name,
                    const std::function<bool(const TCreditRecord&)>& each);

    sqlite3* Db_ = nullptr;
    std::unique_ptr<TConnection> Server_;
    std::string Problem_;
};
