#pragma once
// What an engine's definition asks of the crawl so that the engine is not overrun: a pause
// between its requests, a bound on picture transfers per host and a daily request cap.
// 0 means no limit.
struct TEnginePoliteness {
    int MinIntervalMs = 0;
    int MaxTransfersPerHost = 0;
    int DailyRequestCap = 0;
};
