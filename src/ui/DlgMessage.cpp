/*
 * Shows each dialog message box, beeping first when asked. It then either hands the box to the
 * test hook or picks the QMessageBox function for its kind, with the application name as title.
 */
#include "ui/DlgMessage.h"

#include <QApplication>

namespace {
TDlgAnswerHook& AnswerHook() {
    static TDlgAnswerHook hook;
    return hook;
}
} // namespace

void SetDlgAnswerHook(TDlgAnswerHook hook) {
    AnswerHook() = std::move(hook);
}

QMessageBox::StandardButton ShowDlgMessage(QWidget* parent, TDlgBoxKind kind, const QString& text,
                                           QMessageBox::StandardButtons buttons, bool beep) {
    // The beep comes before the hook check, so a hooked box still beeps.
    if (beep)
        QApplication::beep();
    if (AnswerHook())
        return AnswerHook()(kind, text, buttons);
    const QString title = QApplication::applicationName();
    switch (kind) {
    case TDlgBoxKind::Warning:
        return QMessageBox::warning(parent, title, text, buttons);
    case TDlgBoxKind::Error:
        return QMessageBox::critical(parent, title, text, buttons);
    case TDlgBoxKind::Information:
        // Information leaves the switch and takes the call after it.
        break;
    }
    return QMessageBox::information(parent, title, text, buttons);
}
