#pragma once
// The daily request caps of the engines. Each engine's count of today's requests is kept
// in a small file of its own beside the options file (KestraRequests.ini: one section per
// engine with the keys Day and Requests), so a restart does not start the day afresh. A
// new day, in local time, starts every count at 0.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

class TDailyRequestCap {
public:
    // fileName gives the file at each use (tests move the program's folder); today gives
    // the local date as "YYYY-MM-DD" (empty: the clock's).
    explicit TDailyRequestCap(std::function<std::string()> fileName,
                              std::function<std::string()> today = {});

    // Counts one request of engine when fewer than cap were counted today and answers
    // true. At the cap it counts nothing, answers false and sets reason ("daily limit of
    // 300 requests reached"). A cap of 0 or less is no cap: nothing is counted or written.
    bool TryTake(const std::string& engine, int cap, std::string& reason);
    // Today's count of engine.
    int CountToday(const std::string& engine);

    // The local date as "YYYY-MM-DD".
    static std::string LocalDate();

private:
    int ReadCountLocked(const std::string& engine, const std::string& day);

    std::function<std::string()> FileName_;
    std::function<std::string()> Today_;
    std::mutex Mutex_;
    // The counts as last known, in case the file cannot be written: day and count.
    std::map<std::string, std::pair<std::string, int>> Known_;
};

// The program's caps, kept beside Kestra.ini.
TDailyRequestCap& DailyRequestCap();
