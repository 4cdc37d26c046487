// The PicSearch adapter's ParseNext on any page, and its reading of an information page
// (the step that gives a record its source address) on the same bytes.
#include "AdapterFuzz.h"
#include "web/PicSearchDownloadThread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ParsePage("picsearch", data, size);
    TPictureInfo record;
    record.ThumbUrl = "http://thumbs.example.com/t.jpg?1";
    try {
        TPicSearchDownloadThread::ReadInfoPage(
            std::string(reinterpret_cast<const char*>(data), size), record);
    } catch (const EUrlDecodeError&) {
        return 0;
    }
    fuzz::CheckRecord(record);
    return 0;
}
