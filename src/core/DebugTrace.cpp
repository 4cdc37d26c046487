/*
 * Builds trace lines and sends each to one place under a shared lock: a sink that a caller
 * installed, or else standard error. ErrorTrace first drops errors that IsExpectedError recognises
 * by dynamic type, then names the class with ErrorClassName.
 */
#include "core/DebugTrace.h"

#include "core/Errors.h"

#include <cstdio>
#include <mutex>
#include <typeinfo>

namespace {
// Both swapping the sink and each write hold this lock, so lines from several threads never
// interleave.
std::mutex TraceMutex;
std::function<void(const std::string&)> TraceSink;

// Keeps what follows the last '/', so "src/core/Filter.cpp" gives "Filter.cpp"; a null path gives
// "".
const char* BaseName(const char* path) {
    const char* name = path ? path : "";
    for (const char* p = name; *p; ++p) {
        if (*p == '/')
            name = p + 1;
    }
    return name;
}

void WriteLine(const std::string& line) {
    std::lock_guard lock(TraceMutex);
    if (TraceSink) {
        TraceSink(line);
        return;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}
} // namespace

void SetTraceSink(std::function<void(const std::string&)> sink) {
    std::lock_guard lock(TraceMutex);
    TraceSink = std::move(sink);
}

void DebugTrace(const char* file, unsigned line, const char* function, const std::string& message) {
    std::string text = std::string(BaseName(file)) + ":" + std::to_string(line) + " (" +
                       (function ? function : "") + ") \"" + message + "\"";
    WriteLine(text);
}

// Matching is by dynamic type, so derived kinds count too: EProxyError derives from
// EConnectionError and is left out as well.
bool IsExpectedError(const std::exception& error) {
    return dynamic_cast<const EConnectionError*>(&error) || dynamic_cast<const ESocketError*>(&error) ||
           dynamic_cast<const EHttpError*>(&error) || dynamic_cast<const EReadTimeout*>(&error) ||
           dynamic_cast<const EConvertError*>(&error) ||
           dynamic_cast<const std::invalid_argument*>(&error) ||
           dynamic_cast<const std::out_of_range*>(&error);
}

// Kestra errors report the name they give themselves; any other exception shows typeid's name,
// whose text depends on the compiler.
std::string ErrorClassName(const std::exception& error) {
    if (auto* own = dynamic_cast<const EKestraError*>(&error))
        return own->ClassName();
    return typeid(error).name();
}

void ErrorTrace(const std::exception& error, const char* file, unsigned line,
                const char* function) {
    if (IsExpectedError(error))
        return;
    std::string text = "=" + std::string(BaseName(file)) + ": " + std::to_string(line) + " <" +
                       (function ? function : "") + "> <" + ErrorClassName(error) + "> " +
                       error.what();
    WriteLine(text);
}
