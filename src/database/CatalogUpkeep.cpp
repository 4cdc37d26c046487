#include "database/CatalogUpkeep.h"

#include "core/DebugTrace.h"
#include "database/CatalogCopy.h"
#include "database/Compaction.h"
#include "database/Connection.h"

namespace {
// VACUUM cannot run inside a transaction: each table gets a statement of its own on a
// connection outside any.
bool VacuumServerCatalog() {
    try {
        TConnection connection;
        for (const char* table : CatalogTables())
            connection.Exec(std::string("VACUUM ANALYZE ") + table);
        return true;
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
        return false;
    }
}
} // namespace

bool CatalogIsServer() {
    return CurrentCatalog().IsServer();
}

bool RebuildCatalog() {
    return CatalogIsServer() ? VacuumServerCatalog() : RebuildDatabase();
}
