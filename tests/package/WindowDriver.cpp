// Test-only: a library that the package test loads into the unpacked program with
// LD_PRELOAD, so the program under test is exactly the packaged one. Once the program's
// window shows, it works the window as a user does: "Options..." points the proxy at the
// test's loopback server (KESTRA_DRIVER_PROXY_PORT), "New Search..." stores and starts a
// search for the keyword in KESTRA_DRIVER_KEYWORD, and the window is closed, which ends the
// program. Any step that finds no widget ends the program with status 3 and says which.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {
constexpr int PollMs = 50;

[[noreturn]] void Fail(const QString& what) {
    std::fprintf(stderr, "window driver: %s\n", qPrintable(what));
    std::fflush(nullptr);
    std::_Exit(3);
}

template <typename T> T* Find(QObject* parent, const char* name) {
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        Fail(QStringLiteral("no %1 in %2").arg(name, parent->objectName()));
    return found;
}

QWidget* ShownWindow(const char* name) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String(name) && widget->isVisible())
            return widget;
    return nullptr;
}

// Runs work on the modal dialog named name once it shows (it opens inside the command that
// the caller triggers next).
void WhenModal(const char* name, std::function<void(QWidget&)> work) {
    QTimer::singleShot(PollMs, [name, work] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog && dialog->objectName() == QLatin1String(name))
            return work(*dialog);
        WhenModal(name, work);
    });
}

void Trigger(QWidget& window, const char* action) {
    QAction* command = Find<QAction>(&window, action);
    if (!command->isEnabled())
        Fail(QStringLiteral("%1 is disabled").arg(action));
    command->trigger();
}

void SetProxy(QWidget& dialog) {
    Find<QCheckBox>(&dialog, "cbUseProxy")->setChecked(true);
    Find<QLineEdit>(&dialog, "edtHost")->setText(QStringLiteral("127.0.0.1"));
    Find<QLineEdit>(&dialog, "edtPort")->setText(qEnvironmentVariable("KESTRA_DRIVER_PROXY_PORT"));
    Find<QPushButton>(&dialog, "btnOK")->click();
}

void NewSearch(QWidget& dialog) {
    QComboBox* keyword = Find<QComboBox>(&dialog, "cbbKeyword");
    keyword->setFocus();
    keyword->setEditText(qEnvironmentVariable("KESTRA_DRIVER_KEYWORD"));
    QPushButton* store = Find<QPushButton>(&dialog, "btnBeginSearch");
    if (!store->isEnabled())
        Fail(QStringLiteral("the search dialog does not take the keyword"));
    store->click();
    if (dialog.isVisible())
        Fail(QStringLiteral("the search dialog did not store the search"));
}

void Drive() {
    QWidget* window = ShownWindow("MainForm");
    if (!window)
        return void(QTimer::singleShot(PollMs, Drive));
    WhenModal("frmOption", SetProxy);
    Trigger(*window, "actFileOption");
    WhenModal("SearchForm", NewSearch);
    Trigger(*window, "actSearchNew");
    window->close();
}

// Runs as the program makes its application object; the first pass of its event loop
// finds the window.
void Start() {
    QTimer::singleShot(0, Drive);
}
} // namespace

Q_COREAPP_STARTUP_FUNCTION(Start)
