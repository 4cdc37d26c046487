#pragma once
// A small file read whole, as raw bytes.
#include <string>

// True with the file's bytes in text; false when it cannot be opened or read.
bool ReadFileText(const std::string& path, std::string& text);
