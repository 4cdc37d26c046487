#pragma once
// Where a picture comes from and under which terms, as the engine that found it says:
// kept beside the picture record (table PictureProvenance), with the engine and the moment
// of finding, for every picture a crawl stores.
#include "core/DateTime.h"

#include <string>

struct TPictureProvenance {
    std::string Title;          // the work's title as the engine gives it
    std::string Creator;        // the author's name as the engine gives it, without markup
    std::string CreatorUrl;     // the author's page
    std::string License;        // e.g. "by-sa", "by-sa 4.0" or "CC BY-SA 4.0"
    std::string LicenseVersion; // e.g. "4.0", when the engine gives it apart
    std::string LicenseUrl;     // the licence's deed
    std::string LandingUrl;     // the page that presents the picture and its terms
    std::string Engine;         // the name of the engine that found the picture
    TDateTime FoundDate = 0;    // when the crawl found it

    bool IsEmpty() const {
        return Title.empty() && Creator.empty() && CreatorUrl.empty() && License.empty() &&
               LicenseVersion.empty() && LicenseUrl.empty() && LandingUrl.empty() &&
               Engine.empty() && FoundDate == 0;
    }
};
