#include "GuiApplication.h"

#include <QGuiApplication>

QGuiApplication* EnsureGuiApplication() {
    if (QCoreApplication::instance())
        return qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "kestra_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tests end with the process, and static destruction order would
    // otherwise run it after objects that still refer to it.
    return new QGuiApplication(argc, argv);
}
