/*
 * Keeps the engine switches in one map under a mutex. Loading fills the map from section Search,
 * setting overwrites one key, and saving writes every key it holds. A lookup of a key never loaded
 * or set returns the caller's default.
 */
#include "core/EngineSwitches.h"

#include "core/IniFile.h"
#include "core/IniOption.h"

#include <map>
#include <mutex>

namespace {
constexpr const char* Section = "Search";
std::mutex SwitchMutex;
std::map<std::string, bool> Switches;
} // namespace

bool IsEngineSwitchedOn(const std::string& key, bool byDefault) {
    std::lock_guard lock(SwitchMutex);
    auto found = Switches.find(key);
    return found == Switches.end() ? byDefault : found->second;
}

void SetEngineSwitch(const std::string& key, bool on) {
    std::lock_guard lock(SwitchMutex);
    Switches[key] = on;
}

void LoadEngineSwitches(const std::vector<std::pair<std::string, bool>>& keys) {
    // The file is read before the lock is taken.
    TIniFile ini(GetIniFileName());
    std::lock_guard lock(SwitchMutex);
    for (const auto& [key, byDefault] : keys)
        Switches[key] = ini.ReadBool(Section, key, byDefault);
}

bool SaveEngineSwitches(TIniFile& ini) {
    std::lock_guard lock(SwitchMutex);
    for (const auto& [key, on] : Switches)
        if (!ini.WriteBool(Section, key, on))
            return false;
    return true;
}
