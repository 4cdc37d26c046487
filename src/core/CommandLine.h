#pragma once
// The program's few arguments: "--version" and "--help" answer on standard output and end
// the program before any window or display is needed; any other argument is refused.
#include <ostream>
#include <string>
#include <vector>

// The exit status, or NoExit when the program goes on to its window (no arguments).
inline constexpr int NoExit = -1;
int AnswerCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                      std::ostream& err);
