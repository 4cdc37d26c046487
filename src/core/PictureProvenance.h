#pragma once
// Where a picture comes from and under which terms, as the engine that found it says:
// kept beside the picture record (table PictureProvenance) for engines that give it.
#include <string>

struct TPictureProvenance {
    std::string License;    // e.g. "by-sa 4.0" or "CC BY-SA 4.0"
    std::string Creator;    // the author's name as the engine gives it, without markup
    std::string LandingUrl; // the page that presents the picture and its terms

    bool IsEmpty() const { return License.empty() && Creator.empty() && LandingUrl.empty(); }
};
