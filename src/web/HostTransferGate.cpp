/*
 * Counts transfers per host under one mutex: TryEnter takes a place or refuses at once, and the
 * ticket's destructor returns it through Leave.
 */
#include "web/HostTransferGate.h"

std::optional<THostTransferGate::TTicket> THostTransferGate::TryEnter(const std::string& host,
                                                                      int limit) {
    // A ticket with no gate counts nothing and never calls Leave.
    if (limit <= 0)
        return TTicket(nullptr, "");
    std::lock_guard lock(Mutex_);
    int& inUse = InUse_[host];
    if (inUse >= limit)
        return std::nullopt;
    ++inUse;
    return TTicket(this, host);
}

int THostTransferGate::InUse(const std::string& host) const {
    std::lock_guard lock(Mutex_);
    auto found = InUse_.find(host);
    return found == InUse_.end() ? 0 : found->second;
}

void THostTransferGate::Leave(const std::string& host) {
    std::lock_guard lock(Mutex_);
    auto found = InUse_.find(host);
    // Hosts that drop to zero are erased, so only busy hosts stay in the map.
    if (found != InUse_.end() && --found->second <= 0)
        InUse_.erase(found);
}

THostTransferGate& HostTransferGate() {
    static THostTransferGate gate;
    return gate;
}
