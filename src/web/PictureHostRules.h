#pragma once
// What holds for a picture transfer to one host. A host's rules do not depend on which
// engine found the picture: the strictest limits that any loaded definition sets for the
// host hold for every transfer to it. A definition sets limits for
//   - the hosts of the pictures it found (its MaxTransfersPerHost, PictureIntervalMs), and
//   - the hosts it names in PictureHosts, whoever found the picture there.
// The headers are those of the engine that speaks for the host (the first in catalog order
// that names it), else those of the engine that found the picture: a host's own policy on
// User-Agents and contacts is kept whoever sends the request.
#include "engines/EngineCatalog.h"
#include "engines/EngineHeaders.h"
#include "web/RequestPacer.h"

#include <string>

struct TPictureHostRules {
    int MaxTransfers = 0;  // transfers at once to the host; 0: no limit
    int MinIntervalMs = 0; // from the start of one request to the host to the next
    THeaderList Headers;   // with the contact filled in
};

// finder: the engine whose result the picture is; nullptr when not known (a picture queued
// again at a start). host: as UrlHostName gives it.
TPictureHostRules PictureHostRules(const TEngineCatalog& catalog, const TEngineDefinition* finder,
                                   const std::string& host);

// The pace of picture requests to one host, shared by every download worker.
TRequestPacer& PictureHostPacer(const std::string& host);
