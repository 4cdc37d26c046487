// How long a real program's window thread leaves the user waiting, measured from outside:
// an X client sends the window a _NET_WM_PING every few milliseconds (the message window
// managers use to tell a hung window) and times each answer. A toolkit answers a ping from
// its window thread's event loop, so an answer's delay is how long that thread was busy
// (plus a round trip through the X server, a fraction of a millisecond).
//
// The answer goes to the root window with SubstructureRedirect, which only the window
// manager receives; so the answers are seen where the X server takes them, through its
// RECORD extension (every SendEvent request of every client).
//
//   XPing WINDOW_ID [INTERVAL_MS=5]
//
// Runs until SIGINT or SIGTERM, then prints one line: pings sent and answered, the longest
// and the median delay, and the delays over 50 ms. Needs a window that lists _NET_WM_PING
// in WM_PROTOCOLS (every Qt top-level window does) and an X server with RECORD (Xvfb).
#include <xcb/record.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {
using namespace std::chrono_literals;
std::atomic<bool> Stop{false};

void OnSignal(int) {
    Stop = true;
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
    auto cookie = xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

double NowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

// The RECORD protocol's categories of recorded data (the xcb header names none).
constexpr uint8_t RecordFromClient = 1;
constexpr uint8_t RecordEndOfData = 5;

struct TPingAtoms {
    xcb_window_t Root = 0, Target = 0;
    xcb_atom_t Protocols = 0, Ping = 0;
};

// The newest answered ping, as the RECORD thread saw it.
struct TAnswers {
    std::mutex Mutex;
    std::condition_variable Arrived;
    uint32_t Serial = 0;
    double AtMs = 0;
};

void SendPing(xcb_connection_t* c, const TPingAtoms& atoms, uint32_t serial) {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = atoms.Target;
    event.type = atoms.Protocols;
    event.data.data32[0] = atoms.Ping;
    event.data.data32[1] = serial; // where the server time would stand: echoed back
    event.data.data32[2] = atoms.Target;
    xcb_send_event(c, 0, atoms.Target, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
}

// A recorded SendEvent request: 12 bytes of request, then the 32-byte event.
void ReadRecorded(const uint8_t* bytes, int length, const TPingAtoms& atoms, TAnswers& answers) {
    constexpr int SendEventBytes = 44;
    for (int at = 0; at + 4 <= length;) {
        uint16_t words = 0;
        std::memcpy(&words, bytes + at + 2, sizeof words);
        if (words == 0)
            break;
        if (bytes[at] == XCB_SEND_EVENT && words * 4 >= SendEventBytes && at + 44 <= length) {
            xcb_client_message_event_t e{};
            std::memcpy(&e, bytes + at + 12, sizeof e);
            if ((e.response_type & 0x7f) == XCB_CLIENT_MESSAGE && e.window == atoms.Root &&
                e.type == atoms.Protocols && e.data.data32[0] == atoms.Ping) {
                std::lock_guard lock(answers.Mutex);
                answers.Serial = std::max(answers.Serial, e.data.data32[1]);
                answers.AtMs = NowMs();
                answers.Arrived.notify_all();
            }
        }
        at += words * 4;
    }
}

// Runs on a connection of its own until the context is disabled.
void WatchAnswers(xcb_connection_t* data, xcb_record_context_t context, const TPingAtoms& atoms,
                  TAnswers& answers) {
    auto cookie = xcb_record_enable_context(data, context);
    while (xcb_record_enable_context_reply_t* reply =
               xcb_record_enable_context_reply(data, cookie, nullptr)) {
        const bool end = reply->category == RecordEndOfData;
        if (reply->category == RecordFromClient)
            ReadRecorded(xcb_record_enable_context_data(reply),
                         xcb_record_enable_context_data_length(reply), atoms, answers);
        std::free(reply);
        if (end)
            break;
    }
}

xcb_record_context_t RecordSendEvents(xcb_connection_t* c) {
    const xcb_record_context_t context = xcb_generate_id(c);
    xcb_record_range_t range{};
    range.core_requests.first = XCB_SEND_EVENT;
    range.core_requests.last = XCB_SEND_EVENT;
    const xcb_record_client_spec_t clients = XCB_RECORD_CS_ALL_CLIENTS;
    xcb_generic_error_t* error = xcb_request_check(
        c, xcb_record_create_context_checked(c, context, 0, 1, 1, &clients, &range));
    if (error) {
        std::free(error);
        return 0;
    }
    return context;
}

void Report(std::vector<double> delays, int sent, int answered) {
    std::sort(delays.begin(), delays.end());
    const double longest = delays.empty() ? 0 : delays.back();
    const double median = delays.empty() ? 0 : delays[delays.size() / 2];
    const auto over50 =
        std::count_if(delays.begin(), delays.end(), [](double d) { return d > 50; });
    std::printf("pings=%d answered=%d longest_ms=%.1f median_ms=%.2f over_50ms=%ld\n", sent,
                answered, longest, median, long(over50));
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WINDOW_ID [INTERVAL_MS]\n", argv[0]);
        return 2;
    }
    const auto interval =
        std::chrono::duration<double, std::milli>(argc > 2 ? std::atof(argv[2]) : 5.0);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_connection_t* data = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) || xcb_connection_has_error(data)) {
        std::fprintf(stderr, "XPing: no X display\n");
        return 1;
    }
    TPingAtoms atoms;
    atoms.Root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    atoms.Target = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    atoms.Protocols = Atom(c, "WM_PROTOCOLS");
    atoms.Ping = Atom(c, "_NET_WM_PING");
    const xcb_record_context_t context = RecordSendEvents(c);
    if (!context) {
        std::fprintf(stderr, "XPing: the X server does not record requests (RECORD)\n");
        return 1;
    }
    TAnswers answers;
    std::thread watcher(WatchAnswers, data, context, std::cref(atoms), std::ref(answers));
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::this_thread::sleep_for(100ms); // the recording is under way

    // One ping at a time: a window that does not answer is late by the whole gap.
    std::vector<double> delays;
    int sent = 0, answered = 0;
    for (uint32_t serial = 1; !Stop; ++serial) {
        const double sentAt = NowMs();
        SendPing(c, atoms, serial);
        ++sent;
        std::unique_lock lock(answers.Mutex);
        while (answers.Serial < serial && !Stop)
            answers.Arrived.wait_for(lock, 20ms);
        if (answers.Serial >= serial) {
            delays.push_back(answers.AtMs - sentAt);
            ++answered;
        } else {
            delays.push_back(NowMs() - sentAt); // unanswered at the end: late by its age
        }
        lock.unlock();
        std::this_thread::sleep_until(std::chrono::steady_clock::now() + interval);
    }
    xcb_record_disable_context(c, context);
    xcb_flush(c);
    watcher.join();
    xcb_record_free_context(c, context);
    Report(std::move(delays), sent, answered);
    xcb_disconnect(data);
    xcb_disconnect(c);
    return 0;
}
