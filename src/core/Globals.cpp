/*
 * Holds the process-wide state: the options object, the program folder (from Qt or a test's
 * override), the cached data location and one shared random generator. GetIniFileName and
 * GetStorageDir build their paths from CurrentDataLocation, which decides again only when
 * ProgramDir changes. SaveOptions writes IniOptions and then the engine switches through one
 * TIniFile.
 */
#include "core/Globals.h"

#include "core/DateTime.h"
#include "core/EngineSwitches.h"
#include "core/Errors.h"
#include "core/IniFile.h"

#include <QCoreApplication>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>
#include <random>

TIniOptions IniOptions;
std::vector<std::string> DownloadedPicIds;

namespace {
std::mutex ProgramDirMutex;
std::string ProgramDirOverride;

std::mutex RandomMutex;
// The seed stays fixed until SeedRandom runs, so draws made before then repeat from run to run.
std::mt19937 RandomEngine(5489u);
} // namespace

std::string ProgramDir() {
    {
        std::lock_guard lock(ProgramDirMutex);
        if (!ProgramDirOverride.empty())
            return ProgramDirOverride;
    }
    std::string dir;
    // With no QCoreApplication yet, "." stands in, so paths are relative to the working folder.
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath().toStdString();
    if (dir.empty())
        dir = ".";
    if (dir.back() != '/')
        dir += '/';
    return dir;
}

// The options file (declared with TIniOptions) lies where CurrentDataLocation says and
// fills the one IniOptions; both live here, so the options themselves need nothing of this
// file.
std::string GetIniFileName() {
    return CurrentDataLocation().ConfigDir() + "Kestra.ini";
}

void SaveOptions() {
    TIniFile ini(GetIniFileName());
    IniOptions.SaveToIni(&ini);
    // The switches of the engines beyond the five follow in section Search.
    if (!SaveEngineSwitches(ini))
        throw EIniWriteError("Unable to write to " + ini.FileName());
}

void LoadOptions() {
    TIniFile ini(GetIniFileName());
    IniOptions.LoadFromIni(&ini);
}

void SetProgramDir(const std::string& dir) {
    std::lock_guard lock(ProgramDirMutex);
    ProgramDirOverride = dir;
    if (!ProgramDirOverride.empty() && ProgramDirOverride.back() != '/')
        ProgramDirOverride += '/';
}

bool ProgramDirSet() {
    std::lock_guard lock(ProgramDirMutex);
    return !ProgramDirOverride.empty();
}

TDataLocation CurrentDataLocation() {
    static std::mutex mutex;
    // The cache stores the folder it was decided for. After a test calls SetProgramDir, the next
    // call decides again, this time with Beside.
    static std::optional<TDataLocation> cached;
    static std::string cachedFor;
    // ProgramDir takes its own lock; reading it before this lock keeps the two locks from nesting.
    const std::string programDir = ProgramDir();
    std::lock_guard lock(mutex);
    if (!cached || cachedFor != programDir) {
        cached =
            ProgramDirSet() ? TDataLocation::Beside(programDir) : TDataLocation::For(programDir);
        cachedFor = programDir;
    }
    return *cached;
}

std::string JoinPath(const std::string& first, const std::string& second) {
    if (first.empty())
        return second;
    // "a/" + "/b" and "a" + "b" both give "a/b"; an empty first returns second unchanged.
    bool firstSlash = first.back() == '/';
    bool secondSlash = !second.empty() && second.front() == '/';
    if (firstSlash && secondSlash)
        return first + second.substr(1);
    if (firstSlash || secondSlash)
        return first + second;
    return first + "/" + second;
}

std::string GetStorageDir() {
    std::string dir = IniOptions.Dir.Get();
    if (dir.empty())
        dir = CurrentDataLocation().DataDir();
    return JoinPath(dir, StorageSubDir) + "/";
}

void SeedRandom() {
    std::lock_guard lock(RandomMutex);
    auto ticks = std::chrono::high_resolution_clock::now().time_since_epoch().count();
    RandomEngine.seed(static_cast<std::mt19937::result_type>(ticks ^ (ticks >> 32)));
}

int RandomInt(int low, int high) {
    std::lock_guard lock(RandomMutex);
    return std::uniform_int_distribution<int>(low, high)(RandomEngine);
}

int32_t PictureIdAt(double dayNumber, int randomTerm) {
    // Day 40001.0 with term 5 gives -1 * 400000 + 5 = -399995. Later days go further below zero
    // until the value wraps within 32 bits.
    double value = (40000.0 - dayNumber) * 400000.0 + randomTerm;
    // Truncate toward zero to 64 bits and keep the low 32 bits, wrapping past the minimum.
    int64_t whole = static_cast<int64_t>(std::trunc(value));
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
}

int32_t NewPictureId() {
    return PictureIdAt(Now(), RandomInt(0, PictureIdSpread - 1));
}

int NewSearchId() {
    return RandomInt(0, 32766);
}
