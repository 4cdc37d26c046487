#pragma once
// Where engine definitions are read from. Every decision about these folders is made here.
#include <string>
#include <vector>

// The definitions delivered with the program: "engines/" beside the executable, or beside
// the delivered database of an installed program.
std::string DeliveredEngineDir();
// The user's own definitions: "engines/" beside the options file. A definition there
// replaces a delivered one of the same engine name.
std::string UserEngineDir();
// Both, in the order they are read (a later folder's definitions win); one when they are
// the same folder.
std::vector<std::string> EngineDirs();
