/*
 * Keeps search leases with one upsert to take a lease, one update per search to renew, and one
 * delete to release. The holder is matched by the SearchId, Machine and ProcessId bindings from
 * HolderValues. Every expiry time is computed with the dialect's NowSeconds expression inside the
 * SQL, so all programs compare against the catalog's clock and not against their own. ReadLeases
 * serves both readers and leaves out leases that have expired.
 */
#include "database/SearchLeaseStore.h"

#include "core/MachineName.h"
#include "database/ServerSessions.h"
#include "database/Statement.h"
#include "database/StoreCall.h"

#include <algorithm>

namespace {
TBindings HolderValues(int searchId, const TLeaseHolder& holder) {
    return {{":SearchId", searchId},
            {":Machine", TextValue(holder.Machine)},
            {":ProcessId", holder.ProcessId}};
}

std::vector<TSearchLease> ReadLeases(TConnection& connection, const std::string& where,
                                     const TBindings& values) {
    // The clock expression is pasted into the SQL twice. For a row with LeaseUntil = now + 30,
    // SecondsLeft is 30, and a row at or before now is not returned. A caller's where text is
    // appended after that test, so it must begin with " and".
    const std::string now = connection.Dialect().NowSeconds();
    TStatement statement(connection, "select SearchId, Machine, ProcessId, LeaseUntil - " + now +
                                         " as SecondsLeft from SearchLease where LeaseUntil > " +
                                         now + where + " order by SearchId");
    statement.Run(values);
    return statement.Rows({"SearchId", "Machine", "ProcessId", "SecondsLeft"},
                          [](const TRowReader& row) {
                              TSearchLease lease;
                              lease.SearchId = row.Int(0);
                              lease.Holder.Machine = row.Text(1);
                              lease.Holder.ProcessId = row.Int(2);
                              lease.SecondsLeft = row.Real(3);
                              return lease;
                          });
}
} // namespace

TLeaseHolder ThisProgram() {
    return {MachineName(), ProcessId()};
}

TStoreResult<bool> TakeSearchLease(int searchId, const TLeaseHolder& holder, double seconds) {
    return StoreCall([&](TConnection& connection) {
        // Both kinds take the row's lock for the upsert, so two programs taking one lease at
        // once cannot both get it: the second finds the first's lease and changes nothing.
        const std::string now = connection.Dialect().NowSeconds();
        // On a conflict the update happens only when the stored lease has expired or names the
        // same holder. Otherwise no row changes. Example: another process's lease with 10 s left
        // stays as it is, and the call gives false.
        TStatement statement(
            connection,
            "insert into SearchLease (SearchId, Machine, ProcessId, LeaseUntil) values "
            "(:SearchId, :Machine, :ProcessId, " +
                now +
                " + :Seconds) on conflict (SearchId) do update set Machine = excluded.Machine, "
                "ProcessId = excluded.ProcessId, LeaseUntil = excluded.LeaseUntil where "
                "SearchLease.LeaseUntil <= " +
                now +
                " or (SearchLease.Machine = excluded.Machine and SearchLease.ProcessId = "
                "excluded.ProcessId)");
        TBindings values = HolderValues(searchId, holder);
        values.push_back({":Seconds", seconds});
        // A fresh insert and a taking or renewing update each change one row, and both count as
        // held.
        return statement.RunAlone(values).ChangedRows() > 0;
    });
}

TStoreResult<std::vector<int>> RenewSearchLeases(const std::vector<int>& searchIds,
                                                 const TLeaseHolder& holder, double seconds) {
    return StoreCall([&](TConnection& connection) {
        TStatement statement(connection, "update SearchLease set LeaseUntil = " +
                                             std::string(connection.Dialect().NowSeconds()) +
                                             " + :Seconds where SearchId = :SearchId and "
                                             "Machine = :Machine and ProcessId = :ProcessId");
        std::vector<int> lost;
        for (int searchId : searchIds) {
            TBindings values = HolderValues(searchId, holder);
            values.push_back({":Seconds", seconds});
            // The update does not test LeaseUntil, so an expired lease that still names holder is
            // renewed too. Only a row that another holder took, or that is gone, lands in lost.
            if (statement.RunAlone(values).ChangedRows() == 0)
                lost.push_back(searchId);
        }
        return lost;
    });
}

TStoreStatus ReleaseSearchLease(int searchId, const TLeaseHolder& holder) {
    return StoreCall([&](TConnection& connection) {
        // A lease held by someone else matches nothing and is left in place; the status still
        // reports success.
        TStatement(connection, "delete from SearchLease where SearchId = :SearchId and Machine = "
                               ":Machine and ProcessId = :ProcessId")
            .RunAlone(HolderValues(searchId, holder));
    });
}

TStoreStatus DropLeftoverLeases(const std::string& machine) {
    // A program of another machine of the same name runs in a process this machine may not
    // have: its session on the server tells that it lives.
    const std::vector<std::string> sessions =
        machine.empty() ? std::vector<std::string>() : OtherProgramSessions().ValueOr({});
    return StoreCall([&](TConnection& connection) {
        if (machine.empty()) {
            // An empty machine removes every lease, other programs' included.
            TStatement(connection, "delete from SearchLease").RunAlone({});
            return;
        }
        TStatement leases(connection,
                          "select SearchId, ProcessId from SearchLease where Machine = :Machine");
        leases.Run({{":Machine", TextValue(machine)}});
        const std::vector<std::pair<int, long long>> held =
            leases.Rows({"SearchId", "ProcessId"}, [](const TRowReader& row) {
                return std::pair<int, long long>(row.Int(0), row.Int(1));
            });
        const auto lives = [&](long long processId) {
            return ProcessRunning(processId) ||
                   std::any_of(sessions.begin(), sessions.end(), [&](const std::string& session) {
                       return SessionOfProgram(session, machine, processId);
                   });
        };
        // This program's own process is never dropped. Any other process is dropped only when it
        // runs neither locally nor as a program session on the server.
        for (const auto& [searchId, processId] : held)
            if (processId != ProcessId() && !lives(processId))
                TStatement(connection, "delete from SearchLease where SearchId = :SearchId and "
                                       "Machine = :Machine and ProcessId = :ProcessId")
                    .RunAlone({{":SearchId", searchId},
                               {":Machine", TextValue(machine)},
                               {":ProcessId", processId}});
    });
}

TStoreResult<std::optional<TSearchLease>> ReadSearchLease(int searchId) {
    return StoreCall([&](TConnection& connection) -> std::optional<TSearchLease> {
        std::vector<TSearchLease> leases =
            ReadLeases(connection, " and SearchId = :SearchId", {{":SearchId", searchId}});
        if (leases.empty())
            return std::nullopt;
        return leases.front();
    });
}

TStoreResult<std::vector<TSearchLease>> LiveSearchLeases() {
    return StoreCall([&](TConnection& connection) { return ReadLeases(connection, "", {}); });
}
