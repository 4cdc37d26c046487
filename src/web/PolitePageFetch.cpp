#include "web/PolitePageFetch.h"

#include "core/Errors.h"
#include "web/DailyRequestCap.h"
#include "web/HttpFetch.h"
#include "web/NamedInstance.h"
#include "web/ServerBackoff.h"
#include "web/UrlHost.h"

#include <mutex>

namespace {
// The pace and the 429/503 series of one engine, shared by all its crawls.
struct TEngineState {
    TRequestPacer Pacer;
    TServerBackoff Backoff;
    std::timed_mutex Serial; // held through the turn and request of a Serial engine
};

TEngineState& StateOf(const std::string& engine) {
    return NamedInstance<TEngineState>(engine);
}

std::string WaitWords(long status, std::chrono::milliseconds pause) {
    long long seconds = (pause.count() + 999) / 1000;
    return "HTTP " + std::to_string(status) + ": waiting " + std::to_string(seconds) + " s";
}
} // namespace

std::string PlainFetchError(const std::string& url, const std::exception& error) {
    // dynamic_cast rather than catch clauses: the error arrives already caught.
    const std::string host = UrlHostName(url);
    // The proxy's own failures already name it: the engine's server was never reached.
    if (dynamic_cast<const EProxyError*>(&error))
        return error.what();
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
        // A Serial engine's turn is taken by the request that holds the engine, so the
        // interval runs from the request before it as it actually went out.
        std::unique_lock<std::timed_mutex> serial(state.Serial, std::defer_lock);
        if ((Politeness_.Serial && !LockSerial(serial)) ||
            !state.Pacer.WaitTurn(Politeness_.MinIntervalMs, Stop_)) {
            Interrupted_ = true;
            return "";
        }
        std::string reason;
        if (!DailyRequestCap().TryTake(Engine_, Politeness_.DailyRequestCap, reason)) {
            state.Pacer.Unsent();
            Note(reason);
            return "";
        }
        std::string body;
        TOutcome outcome = TryOnce(url, body);
        if (serial.owns_lock())
            serial.unlock();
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

bool TPolitePageFetch::LockSerial(std::unique_lock<std::timed_mutex>& serial) const {
    // Another crawl's request may hold the engine through a long wait: a stop ends this
    // one's wait for it.
    while (!serial.try_lock_for(std::chrono::milliseconds(100)))
        if (Stop_ && Stop_())
            return false;
    return true;
}

TPolitePageFetch::TOutcome TPolitePageFetch::TryOnce(const std::string& url, std::string& body) {
    TEngineState& state = StateOf(Engine_);
    std::unique_ptr<THttpClient> client;
    bool sent = false;
    const int interval = Politeness_.MinIntervalMs;
    try {
        client = CreatePageClient(url);
        client->SetStopFlag(StopFlag_);
        for (const auto& [name, value] : Headers_)
            client->SetHeader(name, value);
        client->SetOnRequestSent([&] {
            if (!sent)
                state.Pacer.Sent(interval);
            sent = true;
        });
        Throttle();
        client->Get(body);
        AddBytesDownloaded(body.size());
        state.Backoff.OnAnswer();
        return TOutcome::Page;
    } catch (const std::exception& error) {
        if (!sent)
            state.Pacer.Unsent();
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
