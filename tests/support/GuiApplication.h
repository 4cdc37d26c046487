#pragma once
// A QGuiApplication for GUI-free tests that need the clipboard or the desktop services.
// Made once per test process on the offscreen platform (unless QT_QPA_PLATFORM names
// another) and kept until the process ends. Tests that need an application object of any
// kind take it from here, so that only one is ever made.
class QGuiApplication;

// The process's QGuiApplication, made on first use; nullptr when another kind of
// application object exists already.
QGuiApplication* EnsureGuiApplication();
