#pragma once
// How gently the program treats one engine's servers; 0 everywhere: no limit at all.
//   MinIntervalMs        at least this long from the start of one of the engine's requests
//                        to the start of the next, across every search that runs it
//   MaxTransfersPerHost  at most this many picture transfers at once to one picture host
//   PictureIntervalMs    at least this long from the start of one picture request to one
//                        picture host to the start of the next
//   DailyRequestCap      at most this many requests of the engine a day
//   Serial               the engine's requests one after another, never two at once, across
//                        every search that runs it
struct TEnginePoliteness {
    int MinIntervalMs = 0;
    int MaxTransfersPerHost = 0;
    int DailyRequestCap = 0;
    bool Serial = false;
    int PictureIntervalMs = 0;
};
