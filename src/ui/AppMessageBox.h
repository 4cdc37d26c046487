#pragma once
// AppMessage: the one object through which the window shows every message box and
// confirmation. It rides on ShowDlgMessage, so a test answers every box of the program
// with one hook (SetDlgAnswerHook) and never blocks on a modal box.
#include <QString>

class QWidget;

class TAppMessage {
public:
    // A warning box with Yes and No after a beep; true only for Yes.
    bool Confirm(QWidget* parent, const QString& text) const;
    // A plain message box with OK; most follow a beep.
    void Information(QWidget* parent, const QString& text, bool beep = true) const;
    // Refusals of the user's input: a warning or an error box with OK.
    void Warning(QWidget* parent, const QString& text) const;
    void Error(QWidget* parent, const QString& text) const;
};

extern const TAppMessage AppMessage;
