#include "web/DittoDownloadThread.h"

#include "web/EngineFields.h"
#include "web/EngineHosts.h"

#include <algorithm>
#include <cctype>

namespace {
// Position of the first occurrence of marker in text, ignoring the case of ASCII letters.
size_t FindIgnoringCase(std::string_view text, std::string_view marker) {
    auto equal = [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) ==
               std::tolower(static_cast<unsigned char>(b));
    };
    auto found = std::search(text.begin(), text.end(), marker.begin(), marker.end(), equal);
    return found == text.end() ? std::string_view::npos : size_t(found - text.begin());
}

// The referring page: the first quoted text after the last link opening that stands
// before the thumbnail (the page text up to the thumbnail prefix, whatever its case).
std::string ReferrerBeforeThumb(const TPageText& page, const std::string& prefix) {
    if (prefix.empty())
        return {};
    size_t at = FindIgnoringCase(page.View(), prefix);
    if (at == std::string_view::npos)
        return {};
    // The head ends with the first character of the prefix.
    std::string head = TextAfterLast(page.View().substr(0, at + 1), "<A HREF=");
    return CutField(head, "\"", "\"");
}
} // namespace

std::string TDittoDownloadThread::ThumbPrefix() {
    return std::string("http://") + DittoThumbHost + "/GI/";
}

std::vector<std::string> TDittoDownloadThread::QueryUrls() const {
    return {
        std::string("http://") + DittoHost +
        "/searchresults.asp?mainToolbar=imageSelected&ss=" + UrlEncode(SearchRec->SearchKeyword)};
}

std::string TDittoDownloadThread::PageUrl(const std::string& queryUrl, int pageNum) const {
    return queryUrl + "&ap=" + std::to_string(pageNum + 1);
}

TPictureInfoPtr TDittoDownloadThread::ParseNext(TPageText& page) const {
    const std::string prefix = ThumbPrefix();
    auto record = std::make_shared<TPictureInfo>();
    record->SrcPicReferUrl = ReferrerBeforeThumb(page, prefix);
    // Here the prefix must match with its case.
    std::string thumb = CutField(page, prefix, "\"");
    if (thumb.empty())
        return record;
    // Past the two cells before the size; then the size in KB.
    CutField(page, ">", " size=\"1\">");
    CutField(page, ">", " size=\"1\">");
    record->SrcPicSize = FieldToInt(CutField(page, " size=\"1\">", " KB"));
    // Decoding never makes a non-empty field empty, so the page was consumed as for any
    // thumbnail before a bad escape can drop the record.
    record->ThumbUrl = prefix + DecodeField(thumb);
    return record;
}
