/*
 * Turns any byte string into a stored picture's file name: SafePicFileName writes "_" for invalid
 * UTF-8, control bytes and slashes, covers leading dots, falls back when nothing is left, then
 * caps the length. CapFileName keeps a short extension and backs off so it never cuts inside a
 * UTF-8 character; NumberedFileName puts "(n)" in front of a name to tell duplicates apart and
 * caps again.
 */
#include "core/PicFileName.h"

namespace {
// Length of the valid UTF-8 sequence at pos, or 0 when the byte there does not start one
// (overlong forms, surrogates and code points above U+10FFFF are not valid).
size_t Utf8SequenceAt(const std::string& text, size_t pos) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(pos);
    if (lead < 0x80)
        return 1;
    size_t length;
    unsigned min;
    unsigned code;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, min = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, min = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, min = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the text is invalid; its bytes are replaced one at a
    // time.
    if (pos + length > text.size())
        return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((byte(pos + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(pos + i) & 0x3F);
    }
    // Example: C0 80 decodes to 0, below the 0x80 minimum for two bytes, so it is an overlong form
    // and rejected.
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool IsForbiddenChar(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '/' || c == '\\';
}
} // namespace

std::string SafePicFileName(const std::string& name, const std::string& fallback) {
    std::string safe;
    safe.reserve(name.size());
    for (size_t pos = 0; pos < name.size();) {
        size_t length = Utf8SequenceAt(name, pos);
        // An invalid sequence costs one byte, and scanning resumes at the next, so valid text
        // after a bad lead byte is kept. Multi-byte characters are never forbidden.
        if (length == 0 || (length == 1 && IsForbiddenChar(name[pos]))) {
            safe += '_';
            ++pos;
            continue;
        }
        safe.append(name, pos, length);
        pos += length;
    }
    // Leading dots become "_", so the result is never "." or ".." and never starts with a dot:
    // "..jpg" gives "__jpg".
    for (size_t pos = 0; pos < safe.size() && safe[pos] == '.'; ++pos)
        safe[pos] = '_';
    // The fallback is used as given, only capped; it is not cleaned.
    if (safe.empty())
        safe = fallback;
    return CapFileName(safe, MaxFileNameBytes);
}

std::string CapFileName(const std::string& name, size_t maxBytes) {
    if (name.size() <= maxBytes)
        return name;
    constexpr size_t MaxExtensionBytes = 16;
    std::string extension;
    size_t dot = name.rfind('.');
    // An extension is kept only when the dot is not first, the extension with its dot is at most
    // 16 bytes and it leaves room for some stem.
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= MaxExtensionBytes &&
        name.size() - dot < maxBytes)
        extension = name.substr(dot);
    size_t cut = maxBytes - extension.size();
    // Back off to the first byte of a character.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut) + extension;
}

std::string NumberedFileName(const std::string& safeName, int n) {
    // Zero and below name the first copy: the name comes back unchanged; n = 2 gives
    // "(2)photo.jpg".
    if (n <= 0)
        return safeName;
    // The prefix can push a capped name past the limit again; capping keeps the prefix and the
    // extension and shortens the stem.
    return CapFileName("(" + std::to_string(n) + ")" + safeName, MaxFileNameBytes);
}
