#pragma once
// Driving the window as a user does from a Qt Test: work inside a modal dialog's own event
// loop, and keys pressed on a widget that has the focus.
#include <QApplication>
#include <QKeySequence>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <functional>

// Runs work on the modal dialog of type T once its event loop runs; ran stays false when
// the top modal widget is not a T.
template <typename T> void WhenModal(std::function<void(T&)> work, bool* ran) {
    QTimer::singleShot(0, [work, ran] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            *ran = true;
            work(*dialog);
        }
    });
}

// Gives target the focus and presses the first key of the sequence on it.
inline void PressKey(QWidget* target, const QKeySequence& key) {
    target->setFocus();
    QTest::keyClick(target, key[0].key(), key[0].keyboardModifiers());
}
