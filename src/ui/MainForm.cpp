#include "ui/MainForm.h"

#include "core/AppMessage.h"
#include "core/Errors.h"
#include "core/Globals.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QMessageBox>

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent) {
    QApplication::setApplicationName(AppTitle);
    setWindowTitle(AppTitle);
    MainWindowHandle.store(this);

    actFileExit = new QAction(tr("Exit"), this);
    connect(actFileExit, &QAction::triggered, this, &TMainForm::actFileExitExecute);
    menuBar()->addMenu(tr("&File"))->addAction(actFileExit);
    resize(800, 600);

    setWindowTitle(AppName);
}

TMainForm::~TMainForm() {
    QObject* self = this;
    MainWindowHandle.compare_exchange_strong(self, nullptr);
}

void TMainForm::SaveOptionsReporting() {
    try {
        SaveOptions();
    } catch (const std::exception& error) {
        QMessageBox::critical(this, AppName, QString::fromStdString(error.what()));
    }
}

void TMainForm::actFileExitExecute() {
    SaveOptionsReporting();
    OptionsSaved_ = true;
    QApplication::exit(0);
}

void TMainForm::closeEvent(QCloseEvent* event) {
    if (!OptionsSaved_)
        SaveOptionsReporting();
    OptionsSaved_ = true;
    event->accept();
}

void TMainForm::customEvent(QEvent* event) {
    if (event->type() != TAppMessageEvent::EventType())
        return QMainWindow::customEvent(event);
}
