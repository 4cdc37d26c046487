#pragma once
// Reading and writing the rows of SearchEngine and PictureProvenance (see CatalogSchema.h).
// Every function opens its own connection; any thread.
#include "core/PictureProvenance.h"
#include "database/StoreResult.h"

#include <optional>
#include <string>
#include <vector>

class TConnection;
class QSqlQuery;

// Stores (or replaces) the provenance of a picture; false (and traced) on failure.
bool StoreProvenance(int pictureId, const TPictureProvenance& provenance);
// The same on the caller's connection (inside its transaction); throws on failure.
void StoreProvenance(TConnection& connection, int pictureId, const TPictureProvenance& provenance);
// The provenance of a picture; empty when none is stored or the store fails (traced).
TPictureProvenance GetProvenance(int pictureId);
// The provenance columns of the table (or its alias) for a select list, "P.Title, ...", in
// the order ReadProvenance reads them from column first on.
std::string ProvenanceSelectList(const std::string& table);
TPictureProvenance ReadProvenance(const QSqlQuery& query, int first);

// Enters the engines as taking part in the search, each with page counter 0; engines
// already entered keep their counter.
bool OfferEngines(int searchId, const std::vector<std::string>& engines);
// The engine's page counter for the search; nullopt when the engine takes no part in it.
TStoreResult<std::optional<int>> GetEnginePageNum(int searchId, const std::string& engine);
bool SetEnginePageNum(int searchId, const std::string& engine, int pageNum);
