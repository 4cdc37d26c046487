#include "ui/AppMessageBox.h"

#include "ui/DlgMessage.h"

const TAppMessage AppMessage;

bool TAppMessage::Confirm(QWidget* parent, const QString& text) const {
    return ShowDlgMessage(parent, TDlgBoxKind::Warning, text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}

void TAppMessage::Information(QWidget* parent, const QString& text, bool beep) const {
    ShowDlgMessage(parent, TDlgBoxKind::Information, text, QMessageBox::Ok, beep);
}

void TAppMessage::Warning(QWidget* parent, const QString& text) const {
    ShowDlgMessage(parent, TDlgBoxKind::Warning, text, QMessageBox::Ok);
}

void TAppMessage::Error(QWidget* parent, const QString& text) const {
    ShowDlgMessage(parent, TDlgBoxKind::Error, text, QMessageBox::Ok);
}
