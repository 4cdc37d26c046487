#pragma once
// One picture as an export lists it: where its file is, where it came from, and what is
// needed to credit it.
#include "core/DateTime.h"
#include "core/PictureProvenance.h"

#include <cstdint>
#include <string>

struct TCreditRecord {
    int PictureId = 0;
    int SearchId = 0;
    std::string SearchName;
    std::string FilePath;  // the file that holds the source (a duplicate's holder's); may be empty
    std::string ThumbPath; // the thumbnail file; may not exist
    std::string SourceUrl;
    int Width = 0, Height = 0;
    std::string Type;   // "JPG", "PNG", "GIF" or empty
    uint64_t Bytes = 0; // the file's size; 0 without a file
    std::string Sha256;
    TDateTime Downloaded = 0;
    int DuplicateOf = 0;
    TPictureProvenance Provenance;

    // Pictures from engines that say nothing of their terms.
    bool LicenseUnknown() const {
        return Provenance.License.empty() && Provenance.LicenseUrl.empty();
    }
};
