// The INI reader on any file: reads give a value or the default, and writing one key
// changes no other key's value and reads back as written.
#include "FuzzCheck.h"
#include "core/IniFile.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {
std::string TempFileName() {
    // A memory-backed folder keeps a million runs quick where there is one.
    const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(folder) + "/kestra-ini-fuzz-" + std::to_string(getpid()) + ".ini";
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

// The keys of the program's own options file that the fuzzer's dictionary also names.
struct TKey {
    const char* Section;
    const char* Key;
};
const TKey Keys[] = {{"DL", "PicTimeout"}, {"DL", "UserAgent"},     {"Proxy", "Host"},
                     {"Proxy", "Port"},    {"Search", "UseGoogle"}, {"Storage", "Dir"}};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = TempFileName();
    if (!WriteFile(path, data, size))
        return 0;
    TIniFile ini(path);
    std::string before[std::size(Keys)];
    for (size_t i = 0; i < std::size(Keys); ++i) {
        before[i] = ini.ReadString(Keys[i].Section, Keys[i].Key, "\x01");
        int number = ini.ReadInteger(Keys[i].Section, Keys[i].Key, -7);
        int parsed = 0;
        if (!TIniFile::ParseInteger(before[i], parsed))
            FUZZ_CHECK(number == -7);
        else
            FUZZ_CHECK(number == parsed);
        ini.ReadBool(Keys[i].Section, Keys[i].Key, false);
    }
    // A key of a section of its own, written twice: the second value replaces the first.
    FUZZ_CHECK(ini.WriteString("FuzzWritten", "Value", "first"));
    FUZZ_CHECK(ini.WriteInteger("FuzzWritten", "Value", 12345));
    FUZZ_CHECK(TIniFile(path).ReadInteger("fuzzwritten", "VALUE", 0) == 12345);
    TIniFile again(path);
    for (size_t i = 0; i < std::size(Keys); ++i)
        FUZZ_CHECK(again.ReadString(Keys[i].Section, Keys[i].Key, "\x01") == before[i]);
    std::remove(path.c_str());
    return 0;
}
