#pragma once
// The message boxes of the dialogs and the viewer. Every box goes through ShowDlgMessage so
// that tests can answer it without a modal loop.
#include <QMessageBox>
#include <QString>
#include <functional>

enum class TDlgBoxKind { Information, Warning, Error };

// Shows a box with the given buttons and answers the button pressed. With beep set the
// box follows a beep, as most of the program's messages do.
QMessageBox::StandardButton ShowDlgMessage(QWidget* parent, TDlgBoxKind kind, const QString& text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                           bool beep = true);

// Tests answer the boxes: the hook sees each box instead of the user and returns the
// button pressed. An empty function restores real boxes.
using TDlgAnswerHook = std::function<QMessageBox::StandardButton(TDlgBoxKind, const QString&,
                                                                 QMessageBox::StandardButtons)>;
void SetDlgAnswerHook(TDlgAnswerHook hook);
