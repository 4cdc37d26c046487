/*
 * Decides a received file's type in order: its signature bytes, then rejection of text-looking
 * answers, then the Content-Type, then the address.
 */
#include "web/ReceivedPictureType.h"

#include "core/PictureInfo.h"
#include "engines/EngineFields.h"
#include "imaging/PictureHeader.h"

#include <algorithm>
#include <cctype>

namespace {
// Error pages and API answers start, after blanks, with markup or JSON.
bool LooksLikeText(const uint8_t* data, size_t size) {
    // Only the first ReceivedTypeBytes are looked at, the ones a transfer keeps.
    const uint8_t* end = data + std::min(size, ReceivedTypeBytes);
    const uint8_t* first =
        std::find_if(data, end, [](uint8_t c) { return !std::isspace(c) && c != 0xEF; });
    return first != end && (*first == '<' || *first == '{' || *first == '[');
}

std::string MediaType(const std::string& contentType) {
    // Cuts parameters after ';' and lowers the case, so "Image/JPEG;charset=x" gives "image/jpeg".
    std::string media = TrimField(contentType.substr(0, contentType.find(';')));
    std::transform(media.begin(), media.end(), media.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return media;
}
} // namespace

std::string ReceivedPictureType(const uint8_t* data, size_t size, const std::string& contentType,
                                const std::string& url) {
    if (size == 0 || !data)
        return "";
    std::string sniffed = SniffPictureType(data, size);
    if (!sniffed.empty())
        return sniffed;
    // Checked after sniffing, so a file with a known signature is not rejected for its first
    // bytes.
    if (LooksLikeText(data, size))
        return "";
    const std::string media = MediaType(contentType);
    // A host that says nothing, or only "bytes", leaves the address to tell.
    if (!media.empty() && media != "application/octet-stream" && !media.starts_with("image/"))
        return "";
    std::string declared = media.starts_with("image/") ? PictureTypeFromText(media) : "";
    // An image/ type that PictureTypeFromText does not know, octet-stream, or no Content-Type at
    // all falls back to the address.
    return declared.empty() ? TPictureInfo::FileTypeFromUrl(url) : declared;
}
