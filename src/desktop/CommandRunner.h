#pragma once
// Running the desktop's own tools (settings tools for the wallpaper, the editing
// application). All of them go through one replaceable runner, so that tests see the exact
// commands without changing the test machine's desktop.
#include <functional>
#include <string>
#include <vector>

struct TCommand {
    std::string Program;
    std::vector<std::string> Arguments;
    // Started and left running (an application); otherwise run to its end.
    bool Detached = false;

    bool operator==(const TCommand&) const = default;
};

struct TCommandResult {
    int ExitCode = -1;  // -1 when the program could not be started or did not end in time
    std::string Output; // standard output of a command run to its end
};

using TCommandRunner = std::function<TCommandResult(const TCommand&)>;

// Runs a command with the current runner.
TCommandResult RunCommand(const TCommand& command);
// Replaces the runner; an empty function restores the real one, which runs the program
// directly (no shell) and waits at most a few seconds for a command run to its end.
void SetCommandRunner(TCommandRunner runner);
