#pragma once
// Messages that worker threads post to the main window. Posting never blocks and never
// waits for the window; the window handles them in arrival order.
#include <QEvent>
#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>

inline constexpr unsigned WM_USER = 1024;
inline constexpr unsigned WM_THUMBDOWNLOADED = WM_USER + 1;  // wParam PictureId, lParam SearchId
inline constexpr unsigned WM_SRCPICDOWNLOADED = WM_USER + 2; // wParam PictureId, lParam SearchId
inline constexpr unsigned WM_THUMBFAILED = WM_USER + 3;      // wParam PictureId, lParam SearchId
inline constexpr unsigned WM_SRCPICFAILED = WM_USER + 4;     // wParam PictureId, lParam SearchId
inline constexpr unsigned WM_SEARCHFINISHED = WM_USER + 5;   // wParam -1, lParam SearchId
inline constexpr unsigned WM_DOWNLOADSPEED = WM_USER + 6;    // wParam 0, lParam KB/s
// wParam: the catalog server answers again (0), does not answer (1), stayed away (2); see
// database/CatalogOutage.h. lParam 0.
inline constexpr unsigned WM_CATALOGSERVER = WM_USER + 7;

// The event that carries a message to the main window.
class TAppMessageEvent : public QEvent {
public:
    static QEvent::Type EventType();
    TAppMessageEvent(unsigned message, int64_t wParam, int64_t lParam)
        : QEvent(EventType()), Message(message), WParam(wParam), LParam(lParam) {}
    unsigned Message;
    int64_t WParam;
    int64_t LParam;
};

// The main window; null until it is created. Written once before any worker starts.
extern std::atomic<QObject*> MainWindowHandle;

// Posts a message to the main window (or to the installed sink). Thread-safe.
void PostAppMessage(unsigned message, int64_t wParam, int64_t lParam);

// Tests install a sink that records messages instead of posting them; an empty function
// restores posting to MainWindowHandle.
using TAppMessageSink = std::function<void(unsigned, int64_t, int64_t)>;
void SetAppMessageSink(TAppMessageSink sink);
