/*
 * Keeps a count of each engine's requests for the current local day in an ini file, so the count
 * survives a restart. TryTake and CountToday both hold Mutex_ and read through ReadCountLocked. It
 * takes the file's count only when the stored Day equals today, then raises it to the Known_ entry
 * for the same day. TryTake writes the raised count back inside a BeginUpdate/EndUpdate pair. A
 * failed write is only traced, and Known_ still holds the count for later calls.
 */
#include "web/DailyRequestCap.h"

#include "core/DebugTrace.h"
#include "core/IniFile.h"
#include "core/IniOption.h"

#include <algorithm>
#include <ctime>

namespace {
constexpr const char* DayKey = "Day";
constexpr const char* RequestsKey = "Requests";

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    // A path with no slash gives an empty folder, so the request file name then stands alone.
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}
} // namespace

TDailyRequestCap::TDailyRequestCap(std::function<std::string()> fileName,
                                   std::function<std::string()> today)
    : FileName_(std::move(fileName)), Today_(today ? std::move(today) : &LocalDate) {}

std::string TDailyRequestCap::LocalDate() {
    time_t now = time(nullptr);
    tm parts{};
    localtime_r(&now, &parts);
    char text[16];
    strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

int TDailyRequestCap::ReadCountLocked(const std::string& engine, const std::string& day) {
    TIniFile file(FileName_());
    int count = 0;
    // A missing or older Day leaves the count at 0, which is how a new day starts afresh; a
    // negative stored count reads as 0.
    if (file.ReadString(engine, DayKey, "") == day)
        count = std::max(0, file.ReadInteger(engine, RequestsKey, 0));
    // A write that failed earlier today still counts.
    auto known = Known_.find(engine);
    if (known != Known_.end() && known->second.first == day)
        count = std::max(count, known->second.second);
    return count;
}

bool TDailyRequestCap::TryTake(const std::string& engine, int cap, std::string& reason) {
    if (cap <= 0)
        return true;
    std::lock_guard lock(Mutex_);
    std::string day = Today_();
    int count = ReadCountLocked(engine, day);
    // Example: cap 300 with 300 counted today refuses; with 299 it counts the 300th and answers
    // true.
    if (count >= cap) {
        reason = "daily limit of " + std::to_string(cap) + " requests reached";
        return false;
    }
    ++count;
    // Set before the write, so a failed EndUpdate does not lose the count for the rest of the day.
    Known_[engine] = {day, count};
    TIniFile file(FileName_());
    file.BeginUpdate();
    file.WriteString(engine, DayKey, day);
    file.WriteInteger(engine, RequestsKey, count);
    if (!file.EndUpdate())
        KESTRA_TRACE("cannot write the request count of " + engine + " to " + file.FileName());
    return true;
}

int TDailyRequestCap::CountToday(const std::string& engine) {
    std::lock_guard lock(Mutex_);
    return ReadCountLocked(engine, Today_());
}

TDailyRequestCap& DailyRequestCap() {
    static TDailyRequestCap cap([] { return FolderOf(GetIniFileName()) + "KestraRequests.ini"; });
    return cap;
}
