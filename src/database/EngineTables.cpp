/*
 * Creates the engine tables and the triggers that remove their rows after deletions, in one
 * immediate transaction, so a database gains either every missing object or none.
 */
#include "database/EngineTables.h"

#include "core/DebugTrace.h"
#include "database/Connection.h"

// IF NOT EXISTS makes a second run change nothing; the trailing nullptr ends the list for the loop
// below.
const char* const EngineTableStatements[] = {
    "CREATE TABLE IF NOT EXISTS SearchEngine (SearchId INTEGER NOT NULL, Engine TEXT NOT NULL, "
    "PageNum INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (SearchId, Engine))",
    "CREATE TABLE IF NOT EXISTS PictureProvenance (PictureId INTEGER PRIMARY KEY, "
    "License TEXT NOT NULL DEFAULT '', Creator TEXT NOT NULL DEFAULT '', "
    "LandingUrl TEXT NOT NULL DEFAULT '')",
    "CREATE TABLE IF NOT EXISTS EngineReport (SearchId INTEGER NOT NULL, Engine TEXT NOT NULL, "
    "PagesFetched INTEGER NOT NULL DEFAULT 0, RecordsFound INTEGER NOT NULL DEFAULT 0, "
    "RecordsKept INTEGER NOT NULL DEFAULT 0, LastError TEXT NOT NULL DEFAULT '', "
    "PRIMARY KEY (SearchId, Engine))",
    "CREATE TRIGGER IF NOT EXISTS EngineReportOfDeletedSearch AFTER DELETE ON Search "
    "BEGIN DELETE FROM EngineReport WHERE SearchId = old.SearchId; END",
    "CREATE TRIGGER IF NOT EXISTS SearchEngineOfDeletedSearch AFTER DELETE ON Search "
    "BEGIN DELETE FROM SearchEngine WHERE SearchId = old.SearchId; END",
    "CREATE TRIGGER IF NOT EXISTS ProvenanceOfDeletedPicture AFTER DELETE ON Picture "
    "BEGIN DELETE FROM PictureProvenance WHERE PictureId = old.PictureId; END",
    nullptr};

bool UpgradeEngineTables() {
    try {
        TConnection connection;
        // Takes the write lock before the first statement, so no other writer can step in partway
        // through.
        connection.BeginImmediate();
        try {
            for (const char* const* statement = EngineTableStatements; *statement; ++statement)
                connection.Exec(*statement);
            connection.Commit();
        } catch (...) {
            // Any failure rolls back every statement of the set and is rethrown to the outer
            // catch, which traces it and returns false.
            connection.Rollback();
            throw;
        }
        return true;
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
        return false;
    }
}
