/*
 * Hands a worker's message to a sink if a test installed one, and otherwise posts it to the main
 * window as a TAppMessageEvent. The sink is read under a lock and the window pointer atomically,
 * so any thread may post.
 */
#include "core/AppMessage.h"

#include <QCoreApplication>
#include <mutex>

std::atomic<QObject*> MainWindowHandle{nullptr};

namespace {
std::mutex SinkMutex;
TAppMessageSink Sink;
} // namespace

QEvent::Type TAppMessageEvent::EventType() {
    // The type is registered once, on first use; later calls return the same value.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void SetAppMessageSink(TAppMessageSink sink) {
    std::lock_guard lock(SinkMutex);
    Sink = std::move(sink);
}

void PostAppMessage(unsigned message, int64_t wParam, int64_t lParam) {
    {
        std::lock_guard lock(SinkMutex);
        // The sink is called while the lock is held, so it must not call SetAppMessageSink itself.
        if (Sink) {
            Sink(message, wParam, lParam);
            return;
        }
    }
    if (QObject* window = MainWindowHandle.load())
        QCoreApplication::postEvent(window, new TAppMessageEvent(message, wParam, lParam));
}
