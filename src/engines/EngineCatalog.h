#pragma once
// The engines the program knows: the definitions read from the engine folders, and the
// "Engines" report of what was read and what was skipped.
//
// A catalog never changes once made; the current one is shared read-only by the window and
// the crawl threads, and a reload replaces it whole.
#include "engines/EngineDefinition.h"

#include <memory>
#include <string>
#include <vector>

struct TEngineCatalog {
    // The five engines the program was made with first, in their order, then the others
    // by name.
    std::vector<TEngineDefinitionPtr> Engines;
    // One line a file that was skipped or that replaced another, in plain words.
    std::vector<std::string> Report;

    TEngineDefinitionPtr Find(const std::string& name) const;
};
using TEngineCatalogPtr = std::shared_ptr<const TEngineCatalog>;

// The largest definition file read: a real one is a few kilobytes.
inline constexpr size_t MaxEngineFileBytes = 1024 * 1024;

// Reads every "*.json" file of the folders in order; a definition in a later folder
// replaces the one of the same name read before. A file that cannot be read, that is not a
// regular file (ReadRegularFile: a FIFO or a device is never opened for a wait), that is
// larger than MaxEngineFileBytes or that holds no valid definition is skipped with one
// report line; missing folders are no fault.
TEngineCatalog ReadEngineCatalog(const std::vector<std::string>& folders);

// The option keys of the catalog's further engines, each with its switch's default.
std::vector<std::pair<std::string, bool>> FurtherEngineKeys(const TEngineCatalog& catalog);

// The current catalog: read from EngineDirs on first use.
TEngineCatalogPtr CurrentEngines();
// Reads the engine folders again and makes the result current (start-up; tests).
TEngineCatalogPtr ReloadEngines();
// The definition of the named engine in the current catalog; nullptr when not loaded.
TEngineDefinitionPtr FindEngine(const std::string& name);
