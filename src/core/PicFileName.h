#pragma once
// Making a picture's own name (taken from its URL and decoded twice) safe to save under.
//
// A saved source picture always lies directly inside its search's folder, and the window
// handles paths as Unicode text. So:
// - "/", "\", NUL and other control characters become "_";
// - bytes that are not valid UTF-8 become "_", one per byte;
// - leading dots become "_", so the name is never "." or ".." nor a hidden file;
// - the name is cut to MaxFileNameBytes (the file systems' 255 bytes) at a character
//   boundary, keeping its extension;
// - an empty name gets fallback (the picture's unique name).
// Everything else of the name stays as it was.
#include <cstddef>
#include <string>

inline constexpr size_t MaxFileNameBytes = 255;

std::string SafePicFileName(const std::string& name, const std::string& fallback);
// The n-th candidate for a name: n = 0 is the name itself, n >= 1 is "(n)" + name, cut to
// MaxFileNameBytes keeping the extension.
std::string NumberedFileName(const std::string& safeName, int n);
// Cuts name to at most maxBytes at a UTF-8 character boundary, keeping an extension of up
// to 16 bytes. name must be valid UTF-8.
std::string CapFileName(const std::string& name, size_t maxBytes);
