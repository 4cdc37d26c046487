/*
 * Runs the window's command table. Add creates each QAction and stores its handlers. An
 * application-wide event filter catches ShortcutOverride events for the window's widgets and runs
 * matching commands itself. The event dispatcher's aboutToBlock signal, backed by a single-shot
 * timer, drives an idle pass that reruns the update rules at most every IdlePassIntervalMs. A key
 * that ran a command is remembered so that the key press after it is dropped. SetBusy disables
 * every action and stops Run and DispatchKey until it is cleared.
 */
#include "ui/ActionList.h"

#include <QAbstractEventDispatcher>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QWidget>

namespace {
// The key of a key event as a command key: the keypad flag does not make another key.
QKeySequence KeyOf(const QKeyEvent* event) {
    // Dropping the keypad flag lets, for example, the keypad's Enter reach a command bound to
    // Enter.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(event->key())));
}

bool IsTextEditor(QObject* object) {
    return qobject_cast<QLineEdit*>(object) || qobject_cast<QAbstractSpinBox*>(object) ||
           qobject_cast<QTextEdit*>(object) || qobject_cast<QPlainTextEdit*>(object);
}
} // namespace

TActionList::TActionList(QWidget* window)
    : QObject(window), Window_(window), IdlePassTimer_(new QTimer(this)) {
    qApp->installEventFilter(this);
    IdlePassTimer_->setSingleShot(true);
    connect(IdlePassTimer_, &QTimer::timeout, this, &TActionList::IdlePass);
    // The idle pass: when the loop is about to wait for events, at most every
    // IdlePassIntervalMs.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TActionList::IdlePass);
}

void TActionList::IdlePass() {
    // The pass runs now on the first call or once the interval is over. Otherwise the timer is
    // armed for the rest of the interval: 15 ms elapsed of 40 fires it after 25 ms. An armed timer
    // is left as it is, so a burst of wakes leaves at most one pending pass.
    if (!SinceIdlePass_.isValid() || SinceIdlePass_.elapsed() >= IdlePassIntervalMs) {
        SinceIdlePass_.start();
        UpdateAll();
    } else if (!IdlePassTimer_->isActive()) {
        IdlePassTimer_->start(int(IdlePassIntervalMs - SinceIdlePass_.elapsed()));
    }
}

TActionList::~TActionList() {
    qApp->removeEventFilter(this);
}

QAction* TActionList::Add(const QString& name, const QString& caption, const QKeySequence& keys,
                          const QString& hint, std::function<void()> execute,
                          std::function<void()> update, bool checkable) {
    auto* action = new QAction(caption, Window_);
    action->setObjectName(name);
    action->setCheckable(checkable);
    // The key is shown in menus; the list dispatches it itself (see eventFilter).
    action->setShortcut(keys);
    action->setShortcutContext(Qt::WidgetShortcut);
    action->setToolTip(hint.isEmpty() ? caption : hint);
    action->setStatusTip(hint);
    action->setWhatsThis(hint);
    // The lambda captures the index, not a reference, because push_back may move the vector's
    // elements; the index stays valid since commands are only appended.
    const std::size_t index = Commands_.size();
    Commands_.push_back({name, action, keys, std::move(execute), std::move(update)});
    connect(action, &QAction::triggered, this,
            [this, index](bool checked) { Trigger(Commands_[index], checked); });
    return action;
}

QAction* TActionList::Find(const QString& name) const {
    for (const TCommand& command : Commands_)
        if (command.Name == name)
            return command.Action;
    return nullptr;
}

void TActionList::UpdateAll() {
    // While busy no rule runs, so no rule can enable a command again.
    for (TCommand& command : Commands_) {
        if (Busy_)
            command.Action->setEnabled(false);
        else if (command.Update)
            command.Update();
    }
}

void TActionList::SetBusy(bool busy) {
    Busy_ = busy;
    // UpdateAll only runs rules, so a command without a rule would otherwise stay disabled from
    // the busy pass.
    if (!busy)
        for (TCommand& command : Commands_)
            command.Action->setEnabled(true); // a command without a rule is always enabled
    UpdateAll();
}

void TActionList::Trigger(TCommand& command, bool checkedAfterToggle) {
    // Qt flips a checkable action before it reports the trigger; the handlers decide the
    // check mark themselves and look at the state it had before.
    if (command.Action->isCheckable())
        command.Action->setChecked(!checkedAfterToggle);
    LastExecuted_ = command.Name;
    if (command.Execute)
        command.Execute();
}

bool TActionList::Run(const QString& name) {
    if (Busy_)
        return false;
    for (TCommand& command : Commands_) {
        if (command.Name != name)
            continue;
        if (command.Update)
            command.Update();
        if (!command.Action->isEnabled())
            return false;
        Trigger(command, !command.Action->isChecked());
        return true;
    }
    return false;
}

bool TActionList::DispatchKey(const QKeySequence& key) {
    if (key.isEmpty() || Busy_)
        return false;
    for (TCommand& command : Commands_) {
        // The first enabled, visible command with this exact key wins; a disabled one lets a later
        // command with the same key be tried.
        if (command.Keys != key)
            continue;
        if (command.Update)
            command.Update();
        if (command.Action->isEnabled() && command.Action->isVisible()) {
            Trigger(command, !command.Action->isChecked());
            return true;
        }
    }
    return false;
}

bool TActionList::BelongsToWindow(QObject* object) const {
    auto* widget = qobject_cast<QWidget*>(object);
    return widget && widget->window() == Window_;
}

bool TActionList::EditorClaimsKey(QObject* watched, QEvent* event) {
    if (!IsTextEditor(watched))
        return false;
    // The flag makes the filter ignore the event it sends again. Ignoring the event first means an
    // accepted event shows that the editor claimed the key.
    ForwardingToEditor_ = true;
    event->ignore();
    QCoreApplication::sendEvent(watched, event);
    ForwardingToEditor_ = false;
    return event->isAccepted();
}

bool TActionList::eventFilter(QObject* watched, QEvent* event) {
    // Any key press clears SwallowKey_, so only the very next press is dropped, and only when it
    // is the same key.
    if (event->type() == QEvent::KeyPress && SwallowKey_ != 0) {
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        const bool same = KeyOf(keyEvent)[0].toCombined() == SwallowKey_;
        SwallowKey_ = 0;
        if (same)
            return true;
    }
    if (event->type() != QEvent::ShortcutOverride || ForwardingToEditor_ ||
        !BelongsToWindow(watched))
        return false;
    const QKeySequence key = KeyOf(static_cast<QKeyEvent*>(event));
    bool anyCommand = false;
    for (const TCommand& command : Commands_)
        anyCommand = anyCommand || command.Keys == key;
    if (!anyCommand)
        return false;
    // Only keys that some command uses are offered to an editor first.
    if (EditorClaimsKey(watched, event))
        return true;
    // No command ran, so the ShortcutOverride goes on normally and the key reaches the focused
    // control.
    if (!DispatchKey(key))
        return false;
    // The command ran: the key press that follows must not reach the control.
    SwallowKey_ = key[0].toCombined();
    event->accept();
    return true;
}
