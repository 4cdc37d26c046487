#pragma once
// The debug trace: one line per caught error that is not shown to the user, written to
// standard error (the Linux stand-in for the debug-string channel).
#include <exception>
#include <functional>
#include <string>

// Writes "%s:%u (%s) \"%s\"": file, line, function, message.
void DebugTrace(const char* file, unsigned line, const char* function, const std::string& message);

// Writes "=%s: %u <%s> <%s> %s" unless the error is one of the expected kinds
// (connection failure, socket error, HTTP error status, read time-out, conversion error).
void ErrorTrace(const std::exception& error, const char* file, unsigned line,
                const char* function);

// True for the expected network and number-conversion errors that ErrorTrace leaves out.
bool IsExpectedError(const std::exception& error);

// The class name of an error as the trace shows it.
std::string ErrorClassName(const std::exception& error);

// Tests can capture the trace; an empty function restores standard error.
void SetTraceSink(std::function<void(const std::string&)> sink);

#define KESTRA_TRACE(message) DebugTrace(__FILE__, __LINE__, __func__, (message))
#define KESTRA_ERROR_TRACE(error) ErrorTrace((error), __FILE__, __LINE__, __func__)
