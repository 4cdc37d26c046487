#pragma once
// Lookups in table Picture that the crawl makes before it stores a record.
#include <string>

// True when the search already holds a picture with these thumbnail and source addresses.
// A result page asked for again after a run
// that was cut in the middle of its pass lists pictures stored in that run. False when the
// store fails: the picture is then stored rather than lost.
bool IsPictureStored(int searchId, const std::string& thumbUrl, const std::string& srcUrl);
