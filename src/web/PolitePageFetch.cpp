#include "web/PolitePageFetch.h"

#include "core/Errors.h"
#include "web/DailyRequestCap.h"
#include "web/HttpFetch.h"
#include "web/ServerBackoff.h"
#include "web/UrlHost.h"

#include <map>
#include <memory>
#include <mutex>

namespace {
// The pace and the 429/503 series of one engine, shared by all its crawls.
struct TEngineState {
    TRequestPacer Pacer;
    TServerBackoff Backoff;
    std::mutex Serial; // held through a request of a Serial engine
};

TEngineState& StateOf(const std::string& engine) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<TEngineState>> states;
    std::lock_guard lock(mutex);
    std::unique_ptr<TEngineState>& state = states[engine];
    if (!state)
        state = std::make_unique<TEngineState>();
    return *state;
}

std::string WaitWords(long status, std::chrono::milliseconds pause) {
    long long seconds = (pause.count() + 999) / 1000;
    return "HTTP " + std::to_string(status) + ": waiting " + std::to_string(seconds) + " s";
}
} // namespace

std::string PlainFetchError(const std::string& url, const std::exception& error) {
    // dynamic_cast rather than catch clauses: the error arrives already caught.
    const std::string host = UrlHostName(url);
    if (auto* http = dynamic_cast<const EHttpError*>(&error))
        return "HTTP " + std::to_string(http->Status) + " from " + host;
    if (dynamic_cast<const EReadTimeout*>(&error))
        return "no answer from " + host + " in time";
    if (dynamic_cast<const EConnectionError*>(&error)) {
        // Certificate and CA file troubles already say what is wrong.
        std::string text = error.what();
        return text.rfind("The ", 0) == 0 ? text : "could not connect to " + host;
    }
    if (dynamic_cast<const ESocketError*>(&error))
        return "the connection to " + host + " broke off";
    return error.what();
}

TPolitePageFetch::TPolitePageFetch(std::string engine, TEnginePoliteness politeness,
                                   TStopCheck stop)
    : Engine_(std::move(engine)), Politeness_(politeness), Stop_(std::move(stop)) {}

TPolitePageFetch::TPolitePageFetch(std::string engine, TEnginePoliteness politeness,
                                   const std::atomic<bool>* stopFlag)
    : TPolitePageFetch(std::move(engine), politeness,
                       [stopFlag] { return stopFlag && stopFlag->load(); }) {
    StopFlag_ = stopFlag;
}

void TPolitePageFetch::Note(std::string words) {
    LastError_ = std::move(words);
    if (Notice_)
        Notice_(LastError_);
}

std::string TPolitePageFetch::Get(const std::string& url) {
    TEngineState& state = StateOf(Engine_);
    Interrupted_ = false;
    Arrived_ = false;
    const int attempts = PageFetchAttempts();
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        if (!state.Pacer.WaitTurn(Politeness_.MinIntervalMs, Stop_)) {
            Interrupted_ = true;
            return "";
        }
        std::string reason;
        if (!DailyRequestCap().TryTake(Engine_, Politeness_.DailyRequestCap, reason)) {
            Note(reason);
            return "";
        }
        std::string body;
        TOutcome outcome = TryOnce(url, body);
        if (outcome == TOutcome::Page) {
            LastError_.clear();
            Arrived_ = true;
            return body;
        }
        // A busy server already holds the next turn back; other failures pause as GetPage
        // does, and a stop cuts the pause short.
        if (outcome == TOutcome::Failed && attempt < attempts)
            WaitUntil(TRequestPacer::TClock::now() + std::chrono::milliseconds(PageRetryPauseMs()),
                      Stop_);
    }
    return "";
}

TPolitePageFetch::TOutcome TPolitePageFetch::TryOnce(const std::string& url, std::string& body) {
    TEngineState& state = StateOf(Engine_);
    std::unique_ptr<THttpClient> client;
    try {
        client = CreatePageClient(url);
        client->SetStopFlag(StopFlag_);
        for (const auto& [name, value] : Headers_)
            client->SetHeader(name, value);
        Throttle();
        std::unique_lock<std::mutex> serial(state.Serial, std::defer_lock);
        if (Politeness_.Serial)
            serial.lock();
        client->Get(body);
        AddBytesDownloaded(body.size());
        state.Backoff.OnAnswer();
        return TOutcome::Page;
    } catch (const std::exception& error) {
        long status = client ? client->Status() : 0;
        if (!TServerBackoff::IsBusyStatus(status)) {
            if (status > 0)
                state.Backoff.OnAnswer();
            Note(PlainFetchError(url, error));
            return TOutcome::Failed;
        }
        auto firstPause =
            std::chrono::milliseconds(std::max(PageRetryPauseMs(), Politeness_.MinIntervalMs));
        std::chrono::milliseconds pause =
            state.Backoff.OnBusy(client->RetryAfterSeconds(), firstPause);
        state.Pacer.HoldUntil(TRequestPacer::TClock::now() + pause);
        Note(WaitWords(status, pause));
        return TOutcome::Busy;
    }
}
