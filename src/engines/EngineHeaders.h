#pragma once
// The request headers an engine sends: its definition's, with "{contact}" made the user's
// contact address (option Contact of section Network).
#include "engines/EngineCatalog.h"
#include "engines/EngineDefinition.h"

#include <string>
#include <utility>
#include <vector>

using THeaderList = std::vector<std::pair<std::string, std::string>>;

// The headers with every "{contact}" replaced by contact. Without a contact the
// placeholder goes together with a "; " or ", " just before it, so
// "Kestra/2.0 (harvester; {contact})" is sent as "Kestra/2.0 (harvester)".
THeaderList EngineHeaders(const THeaderList& headers, const std::string& contact);
// The engine's headers with the contact of the options.
THeaderList EngineHeaders(const TEngineDefinition& engine);

// The "Engines" report's lines on contacts: one for each engine whose service asks for a
// contact address ("{contact}" in its headers) while none is given, so the user knows
// which engines still send none; nothing when every such engine sends one.
std::vector<std::string> ContactReport(const TEngineCatalog& catalog, const std::string& contact);
