#pragma once
// The window's one action list. Every command is a QAction created here with its name,
// caption, keys, hint, execute handler and update rule; menus, popups and the toolbar
// reuse the same QAction objects.
//
// Update rules run when the application is idle and again right before a key runs its
// command. Keys are dispatched by the list itself rather than by Qt's shortcut map: a key
// goes to the first command, in table order, whose rule enables it; with none enabled the
// key is left to the focused control. Actions still carry their keys so that menus show
// them, but with a widget context that never fires on its own.
#include <QElapsedTimer>
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

class QAction;
class QWidget;

class TActionList : public QObject {
    Q_OBJECT
public:
    // The window whose keys the list dispatches; the actions are children of it.
    explicit TActionList(QWidget* window);
    ~TActionList() override;

    struct TCommand {
        QString Name;
        QAction* Action = nullptr;
        QKeySequence Keys;
        std::function<void()> Execute;
        // Sets the enabled and checked state of its action(s); empty: always enabled.
        std::function<void()> Update;
    };

    // Adds a command at the end of the table and returns its action.
    QAction* Add(const QString& name, const QString& caption, const QKeySequence& keys,
                 const QString& hint, std::function<void()> execute, std::function<void()> update,
                 bool checkable = false);

    // The action of a command by its name (actSearchNew...), or null.
    QAction* Find(const QString& name) const;
    const std::vector<TCommand>& Commands() const { return Commands_; }

    // Runs every update rule (the idle-time pass, menus about to show, tests).
    void UpdateAll();
    // Time between two idle-time passes at most: a harvest wakes the event loop thousands
    // of times a second, and no one sees a command's state change faster than this.
    static constexpr int IdlePassIntervalMs = 40;
    // Runs a command as its key would: its rule first, then its handler when enabled.
    // Answers whether it ran.
    bool Run(const QString& name);
    // Dispatches a key as the list does for key presses; answers whether a command ran.
    bool DispatchKey(const QKeySequence& key);

    // While a command's long step runs off the window thread, every command is disabled and
    // neither a key nor Run starts one; afterwards the update rules decide again.
    void SetBusy(bool busy);
    bool IsBusy() const { return Busy_; }

    // The last command run, for tests that check which command a key reached.
    QString LastExecuted() const { return LastExecuted_; }

    // Keys that a text box uses for editing stay with the box when it claims them.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Trigger(TCommand& command, bool checkedAfterToggle);
    bool BelongsToWindow(QObject* object) const;
    // True when the focused editor itself claims the key (ShortcutOverride accepted).
    bool EditorClaimsKey(QObject* watched, QEvent* event);
    // The loop is about to wait: the idle-time pass now, or when its interval is over.
    void IdlePass();

    QWidget* Window_;
    std::vector<TCommand> Commands_;
    QString LastExecuted_;
    int SwallowKey_ = 0; // key press to drop after its command ran
    bool ForwardingToEditor_ = false;
    bool Busy_ = false;
    QElapsedTimer SinceIdlePass_;
    QTimer* IdlePassTimer_;
};
