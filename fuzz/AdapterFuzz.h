#pragma once
// The engine adapters' page parsing on any bytes, as the crawl runs it: PreparePage, then
// ParseNext up to PageSize + 1 times. Each call consumes the page (it never grows), a
// malformed escape is the only error a parser may throw, and what a record would be saved
// under is a plain file name inside the search's folder.
#include "FuzzCheck.h"
#include "core/Errors.h"
#include "core/PicFileName.h"
#include "core/SearchInfo.h"
#include "engines/EngineCatalog.h"
#include "web/SearchControl.h"

#include <memory>
#include <string>

namespace fuzz {

// True when name is valid UTF-8 (no overlong forms, no surrogates).
inline bool IsUtf8(const std::string& name) {
    for (size_t i = 0; i < name.size();) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        size_t length = c < 0x80             ? 1
                        : (c & 0xE0) == 0xC0 ? 2
                        : (c & 0xF0) == 0xE0 ? 3
                        : (c & 0xF8) == 0xF0 ? 4
                                             : 0;
        if (length == 0 || i + length > name.size())
            return false;
        unsigned code = length == 1 ? c : c & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            unsigned char next = static_cast<unsigned char>(name[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3F);
        }
        static const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// The file name a record's source picture gets when it is named after its address.
inline void CheckSafeName(const TPictureInfo& record) {
    std::string name;
    try {
        name = record.GetPicName();
    } catch (const EUrlDecodeError&) {
        return; // the worker then skips the source picture
    }
    std::string safe = SafePicFileName(name, "1.JPG");
    FUZZ_CHECK(!safe.empty() && safe.size() <= MaxFileNameBytes);
    FUZZ_CHECK(safe.find('/') == std::string::npos && safe.find('\0') == std::string::npos);
    FUZZ_CHECK(safe[0] != '.');
    FUZZ_CHECK(IsUtf8(safe));
    std::string numbered = NumberedFileName(safe, 12);
    FUZZ_CHECK(numbered.size() <= MaxFileNameBytes && IsUtf8(numbered));
}

inline void CheckRecord(const TPictureInfo& record) {
    std::string types[] = {record.GetSrcPicType(), record.GetThumbType()};
    for (const std::string& type : types)
        FUZZ_CHECK(type.empty() || type == "JPG" || type == "PNG" || type == "GIF");
    record.InfoText("");
    record.IsAccepted(nullptr);
    if (record.IsValid())
        CheckSafeName(record);
}

// Parses one page with a fresh crawl of the loaded engine and checks every record cut.
inline void ParsePage(const char* engine, const uint8_t* data, size_t size) {
    static const auto search = [] {
        auto made = std::make_shared<TSearchInfo>();
        made->SearchId = 1;
        made->SearchKeyword = "cat";
        return made;
    }();
    TCrawlThreadPtr adapter = CreateCrawlThread(FindEngine(engine), search, nullptr);
    TPageText page(std::string(reinterpret_cast<const char*>(data), size));
    adapter->PreparePage(page);
    for (int i = 0; i <= adapter->PageSize(); ++i) {
        size_t before = page.Size();
        TPictureInfoPtr record;
        try {
            record = adapter->ParseNext(page);
        } catch (const EUrlDecodeError&) {
            FUZZ_CHECK(page.Size() <= before);
            continue; // the crawl drops that record and goes on
        }
        FUZZ_CHECK(record != nullptr);
        FUZZ_CHECK(page.Size() <= before);
        CheckRecord(*record);
    }
}

} // namespace fuzz

#define KESTRA_ADAPTER_FUZZ_TARGET(engine)                                                         \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {                      \
        fuzz::ParsePage(engine, data, size);                                                       \
        return 0;                                                                                  \
    }
