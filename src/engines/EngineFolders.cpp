#include "engines/EngineFolders.h"

#include "core/DataLocation.h"
#include "core/Globals.h"
#include "core/IniOption.h"

#include <filesystem>
#include <system_error>

std::string DeliveredEngineDir() {
    // An installed program finds them beside its delivered database.
    const TDataLocation location = CurrentDataLocation();
    if (!location.Portable())
        return location.DeliveredDir() + "engines/";
    // Otherwise the executable's own folder, whatever folder the program is told to keep
    // its files in: the definitions are delivered with the program.
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    std::string dir = error ? ProgramDir() : exe.parent_path().string();
    return JoinPath(dir, "engines/");
}

std::string UserEngineDir() {
    std::filesystem::path options(GetIniFileName());
    return JoinPath(options.parent_path().string(), "engines/");
}

std::vector<std::string> EngineDirs() {
    // With the options beside the program both are one folder, read once.
    std::string delivered = DeliveredEngineDir();
    std::string user = UserEngineDir();
    std::error_code error;
    if (user == delivered || std::filesystem::equivalent(delivered, user, error))
        return {delivered};
    return {delivered, user};
}
