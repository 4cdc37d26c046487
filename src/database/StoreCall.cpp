/*
 * Traces a store failure at the caller's source location and returns its text.
 */
#include "database/StoreCall.h"

#include "core/DebugTrace.h"

std::string TraceStoreFailure(const std::exception& error, const std::source_location& where) {
    DebugTrace(where.file_name(), where.line(), where.function_name(), error.what());
    return error.what();
}
