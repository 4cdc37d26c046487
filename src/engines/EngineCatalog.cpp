/*
 * Builds the engine catalog from the engine folders and keeps the current one behind a mutex.
 * ReadEngineCatalog lists each folder's .json files in name order and reads and parses each one. A
 * later folder's definition replaces an earlier one of the same name, and every skip or
 * replacement is recorded in Report. The result is sorted with the built-in engines first.
 * CurrentEngines and ReloadEngines share one pointer, which readers copy and keep while a reload
 * swaps in a new catalog.
 */
#include "engines/EngineCatalog.h"

#include "core/FileText.h"

#include "engines/EngineDefinitionReader.h"
#include "engines/EngineFolders.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>

namespace fs = std::filesystem;

namespace {
// The engines the program was made with, in the order their threads are made.
const std::vector<std::string> DescribedOrder = {"google", "picsearch", "yahoo", "ditto",
                                                 "clipart"};

size_t RankOf(const std::string& name) {
    auto found = std::find(DescribedOrder.begin(), DescribedOrder.end(), name);
    // A name outside DescribedOrder gets its size, 5, so it sorts after all five built-ins: ditto
    // ranks 3, any further engine 5.
    return size_t(found - DescribedOrder.begin());
}

std::vector<fs::path> DefinitionFiles(const std::string& folder) {
    std::vector<fs::path> files;
    std::error_code error;
    // A missing or unreadable folder sets error and ends the loop with no report line; sorting
    // makes the read order, and so which duplicate wins, independent of directory order.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".json")
            files.push_back(it->path());
    std::sort(files.begin(), files.end());
    return files;
}

std::mutex CatalogMutex;
TEngineCatalogPtr Current;
} // namespace

TEngineDefinitionPtr TEngineCatalog::Find(const std::string& name) const {
    for (const TEngineDefinitionPtr& engine : Engines)
        if (engine->Name == name)
            return engine;
    return nullptr;
}

TEngineCatalog ReadEngineCatalog(const std::vector<std::string>& folders) {
    TEngineCatalog catalog;
    std::map<std::string, std::pair<TEngineDefinitionPtr, fs::path>> byName;
    for (const std::string& folder : folders) {
        std::map<std::string, fs::path> inThisFolder;
        for (const fs::path& file : DefinitionFiles(folder)) {
            std::string text, error;
            if (!ReadRegularFile(file.string(), MaxEngineFileBytes, text, error)) {
                catalog.Report.push_back(file.string() + ": skipped: " + error);
                continue;
            }
            TEngineDefinitionPtr engine = ReadEngineDefinition(text, error);
            if (!engine) {
                catalog.Report.push_back(file.string() + ": skipped: " + error);
                continue;
            }
            // Within one folder the first file in name order keeps a name and later ones are
            // skipped; across folders the later folder replaces the earlier one.
            if (auto twin = inThisFolder.find(engine->Name); twin != inThisFolder.end()) {
                catalog.Report.push_back(file.string() + ": skipped: engine \"" + engine->Name +
                                         "\" is already defined by " + twin->second.string());
                continue;
            }
            inThisFolder[engine->Name] = file;
            if (auto earlier = byName.find(engine->Name); earlier != byName.end())
                catalog.Report.push_back(file.string() + ": replaces " +
                                         earlier->second.second.string());
            byName[engine->Name] = {engine, file};
        }
    }
    for (auto& [name, entry] : byName)
        catalog.Engines.push_back(entry.first);
    // byName already orders by name, and the stable sort keeps that order among equal ranks:
    // built-ins in DescribedOrder, then the rest alphabetically.
    std::stable_sort(
        catalog.Engines.begin(), catalog.Engines.end(),
        [](const auto& a, const auto& b) { return RankOf(a->Name) < RankOf(b->Name); });
    return catalog;
}

std::vector<std::pair<std::string, bool>> FurtherEngineKeys(const TEngineCatalog& catalog) {
    std::vector<std::pair<std::string, bool>> keys;
    for (const TEngineDefinitionPtr& engine : catalog.Engines)
        if (engine->IsFurther())
            keys.emplace_back(engine->OptionKey, engine->OnByDefault);
    return keys;
}

TEngineCatalogPtr CurrentEngines() {
    {
        std::lock_guard lock(CatalogMutex);
        if (Current)
            return Current;
    }
    // The lock is released before reading, so the folder scan never holds CatalogMutex; two first
    // callers at the same time may each read the folders, and the last to store is kept.
    return ReloadEngines();
}

TEngineCatalogPtr ReloadEngines() {
    // The catalog is built outside the lock; only the pointer swap is guarded, and holders of the
    // old pointer keep it alive.
    auto catalog = std::make_shared<const TEngineCatalog>(ReadEngineCatalog(EngineDirs()));
    std::lock_guard lock(CatalogMutex);
    Current = catalog;
    return Current;
}

TEngineDefinitionPtr FindEngine(const std::string& name) {
    return CurrentEngines()->Find(name);
}
