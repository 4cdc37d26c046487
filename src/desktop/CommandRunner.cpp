/*
 * Runs desktop commands through one process-wide runner. RunCommand copies the replaceable runner
 * under a mutex and calls it; when no runner is set, it uses RunProcess, which starts the program
 * directly with QProcess. RunProcess either detaches the program or waits for it, bounded by a
 * timeout.
 */
#include "desktop/CommandRunner.h"

#include <QProcess>
#include <QStringList>
#include <mutex>

namespace {

// Settings tools answer at once; a tool that hangs must not hold the window for long.
constexpr int CommandTimeoutMs = 5000;

std::mutex RunnerMutex;
TCommandRunner Runner;

QStringList ToQt(const std::vector<std::string>& arguments) {
    QStringList list;
    for (const std::string& argument : arguments)
        list << QString::fromStdString(argument);
    return list;
}

TCommandResult RunProcess(const TCommand& command) {
    TCommandResult result;
    QString program = QString::fromStdString(command.Program);
    if (command.Detached) {
        // A detached start reports only whether the program started: 0 or -1, never any output.
        result.ExitCode = QProcess::startDetached(program, ToQt(command.Arguments)) ? 0 : -1;
        return result;
    }
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, ToQt(command.Arguments));
    // On timeout the process is killed and given a second to end; the result keeps ExitCode -1 and
    // no output.
    if (!process.waitForFinished(CommandTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        return result;
    }
    if (process.exitStatus() == QProcess::NormalExit)
        result.ExitCode = process.exitCode();
    result.Output = process.readAllStandardOutput().toStdString();
    return result;
}

} // namespace

TCommandResult RunCommand(const TCommand& command) {
    TCommandRunner runner;
    {
        std::lock_guard lock(RunnerMutex);
        // The copy lets the runner run without the lock held, so a runner that itself calls
        // SetCommandRunner cannot deadlock.
        runner = Runner;
    }
    return runner ? runner(command) : RunProcess(command);
}

void SetCommandRunner(TCommandRunner runner) {
    std::lock_guard lock(RunnerMutex);
    Runner = std::move(runner);
}
