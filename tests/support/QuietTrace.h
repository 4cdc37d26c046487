#pragma once
// Keeps the debug trace quiet for the failures a test provokes on purpose, and keeps the
// lines it would have written.
#include "core/DebugTrace.h"

#include <string>
#include <vector>

class TQuietTrace {
public:
    TQuietTrace() {
        SetTraceSink([this](const std::string& line) { Lines.push_back(line); });
    }
    ~TQuietTrace() { SetTraceSink({}); }
    TQuietTrace(const TQuietTrace&) = delete;
    TQuietTrace& operator=(const TQuietTrace&) = delete;

    std::vector<std::string> Lines;
};
