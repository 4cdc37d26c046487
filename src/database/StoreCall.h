#pragma once
// Runs the statements of one store operation on a connection and tells how it went.
//
//     TStoreResult<int> count = StoreCall([&](TConnection& connection) {
//         return TStatement(connection, "select count(*) from Picture where SearchId = :Id")
//             .Run({{":Id", searchId}})
//             .NextValue()
//             .value()
//             .toInt();
//     });
//
// Whatever the work throws is written to the debug trace once, at the caller's place, and
// comes back as the result's error; work that returns nothing gives a TStoreStatus.
#include "database/Connection.h"
#include "database/Statement.h"
#include "database/StoreResult.h"

#include <exception>
#include <source_location>
#include <string>
#include <type_traits>

// Writes error to the debug trace at where and returns its text.
std::string TraceStoreFailure(const std::exception& error, const std::source_location& where);

// Runs work, catching and tracing what it throws.
template <class Work> auto GuardedStoreWork(Work&& work, const std::source_location& where) {
    using TValue = std::invoke_result_t<Work>;
    using TResult = TStoreResult<std::conditional_t<std::is_void_v<TValue>, TDone, TValue>>;
    try {
        if constexpr (std::is_void_v<TValue>) {
            work();
            return TResult(TDone{});
        } else {
            return TResult(work());
        }
    } catch (const std::exception& error) {
        return TResult::Failure(TraceStoreFailure(error, where));
    }
}

// Runs work on a connection of its own (a failure to open fails at the first statement).
template <class Work>
auto StoreCall(Work&& work, std::source_location where = std::source_location::current()) {
    return GuardedStoreWork(
        [&] {
            TConnection connection;
            return work(connection);
        },
        where);
}

// The same on the caller's connection.
template <class Work>
auto StoreCall(TConnection& connection, Work&& work,
               std::source_location where = std::source_location::current()) {
    return GuardedStoreWork([&] { return work(connection); }, where);
}

// The first record readList(connection, where, values) reads on a connection of its own, or
// an empty record (a null pointer) when it reads none.
template <class ReadList>
auto StoreReadFirst(ReadList readList, const std::string& where, const TBindings& values,
                    std::source_location caller = std::source_location::current()) {
    return StoreCall(
        [&](TConnection& connection) {
            auto list = readList(connection, where, values);
            using TRecord = typename decltype(list)::value_type;
            return list.empty() ? TRecord() : list.front();
        },
        caller);
}
