#pragma once
// The main window.
#include <QMainWindow>

class QAction;

class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // "Exit": saves the options, then ends the program.
    void actFileExitExecute();

protected:
    void closeEvent(QCloseEvent* event) override;
    void customEvent(QEvent* event) override;

private:
    // Saves the options; an unwritable file is shown in an error box.
    void SaveOptionsReporting();

    QAction* actFileExit = nullptr;
    bool OptionsSaved_ = false;
};
