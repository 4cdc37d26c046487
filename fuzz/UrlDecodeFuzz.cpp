// UrlDecode on any bytes: it either decodes or throws EUrlDecodeError, never reads past
// its input, never makes a text longer, and undoes UrlEncode exactly.
#include "FuzzCheck.h"
#include "core/Errors.h"
#include "core/TextUtil.h"

#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        std::string decoded = UrlDecode(text);
        FUZZ_CHECK(decoded.size() <= text.size());
        // Field values from result pages are decoded twice.
        std::string twice = UrlDecode(decoded);
        FUZZ_CHECK(twice.size() <= decoded.size());
    } catch (const EUrlDecodeError&) {
        // A malformed escape: the one failure UrlDecode has.
    }
    FUZZ_CHECK(UrlDecode(UrlEncode(text)) == text);
    return 0;
}
