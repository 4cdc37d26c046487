#pragma once
// How late the event loop of the thread that makes it runs a timer due every 5 ms: the
// longest the window could not answer the user. For the window benchmarks.
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

class TLatencyProbe {
public:
    TLatencyProbe() {
        Timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&Timer_, &QTimer::timeout, [this] { Tick(); });
        Clock_.start();
        Timer_.start(IntervalMs);
    }
    double LongestMs() const { return Longest_; }
    int TurnsOver50Ms() const { return Over50_; }
    // Forgets what was measured so far (a new command starts).
    void Reset() {
        Last_ = Clock_.nsecsElapsed() / 1e6;
        Longest_ = 0;
        Over50_ = 0;
    }

private:
    static constexpr int IntervalMs = 5;
    void Tick() {
        const double now = Clock_.nsecsElapsed() / 1e6;
        const double late = now - Last_ - IntervalMs;
        Last_ = now;
        Longest_ = std::max(Longest_, late);
        Over50_ += late > 50 ? 1 : 0;
    }
    QTimer Timer_;
    QElapsedTimer Clock_;
    double Last_ = 0, Longest_ = 0;
    int Over50_ = 0;
};
