#pragma once
// At most N picture transfers at once to one picture host, for the engines that ask for
// it. Nobody waits here: TryEnter answers at once, and a download worker that gets no
// place pauses and asks again, leaving its place in the pool to other pictures meanwhile.
#include <map>
#include <mutex>
#include <optional>
#include <string>

class THostTransferGate {
public:
    // A place held for one transfer; it is given back when the ticket goes.
    class TTicket {
    public:
        TTicket(THostTransferGate* gate, std::string host) : Gate_(gate), Host_(std::move(host)) {}
        TTicket(TTicket&& other) noexcept : Gate_(other.Gate_), Host_(std::move(other.Host_)) {
            other.Gate_ = nullptr;
        }
        TTicket(const TTicket&) = delete;
        TTicket& operator=(const TTicket&) = delete;
        TTicket& operator=(TTicket&&) = delete;
        ~TTicket() {
            if (Gate_)
                Gate_->Leave(Host_);
        }

    private:
        THostTransferGate* Gate_; // nullptr: no place was counted
        std::string Host_;
    };

    // A place for a transfer to host, or nothing when limit transfers to it are under way.
    // A limit of 0 or less is no limit: always a place, nothing counted.
    std::optional<TTicket> TryEnter(const std::string& host, int limit);
    // The transfers to host that hold a place now.
    int InUse(const std::string& host) const;

private:
    void Leave(const std::string& host);

    mutable std::mutex Mutex_;
    std::map<std::string, int> InUse_;
};

// The program's gate, shared by every download worker.
THostTransferGate& HostTransferGate();
