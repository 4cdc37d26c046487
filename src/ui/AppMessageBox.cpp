/*
 * Turns each kind of program message into one ShowDlgMessage call. The text's carriage returns
 * become line breaks, and each method fixes the box kind and buttons, so a test hook can answer
 * these boxes like any other.
 */
#include "ui/AppMessageBox.h"

#include "ui/DlgMessage.h"

const TAppMessage AppMessage;

namespace {
// The program's texts break lines with a carriage return alone; Qt's boxes break at "\n".
QString Lines(QString text) {
    return text.replace('\r', '\n');
}
} // namespace

bool TAppMessage::Confirm(QWidget* parent, const QString& text) const {
    // Any answer other than Yes returns false, including one from the test hook.
    return ShowDlgMessage(parent, TDlgBoxKind::Warning, Lines(text),
                          QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

void TAppMessage::Information(QWidget* parent, const QString& text, bool beep) const {
    ShowDlgMessage(parent, TDlgBoxKind::Information, Lines(text), QMessageBox::Ok, beep);
}

void TAppMessage::Warning(QWidget* parent, const QString& text) const {
    ShowDlgMessage(parent, TDlgBoxKind::Warning, Lines(text), QMessageBox::Ok);
}

void TAppMessage::Error(QWidget* parent, const QString& text) const {
    ShowDlgMessage(parent, TDlgBoxKind::Error, Lines(text), QMessageBox::Ok);
}
