#pragma once
// Small writes of many threads committed together.
//
// A download worker records each file in its picture's row with one short update, and ten
// workers do so hundreds of times a second. Each commit writes the changed pages of the
// table and its indexes to the WAL again, so the updates that arrive while one commit is
// under way wait for it and then go together in the next one: a thread of its own runs
// every waiting update in one transaction on its kept connection and commits, and each
// caller returns once its own update is committed, as if it had committed alone. So a row is
// changed before its caller goes on, exactly as with a commit of its own. A group whose
// catalog server could not be reached is committed again while the callers wait, until the
// server answers or the bound passes (CatalogOutage.h).
#include <functional>

class TConnection;

// Runs work (statements on the connection given, inside a transaction) in the next group
// commit and waits until that commit is done. False (and traced) when work threw or the
// commit failed (after the retries of an outage); a failing work does not undo the others
// of its group. work may run more than once: each run but the last is rolled back.
bool RunInGroupCommit(const std::function<void(TConnection&)>& work);
