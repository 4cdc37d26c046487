#pragma once
// "Test Engines": page 1 of one engine for a keyword, fetched and read as a crawl reads it,
// with nothing stored and nothing downloaded.
#include "engines/EngineDefinition.h"

#include <string>

struct TEngineProbe {
    std::string Engine; // caption
    std::string Status; // "OK", "no records" or "failed"
    int Records = 0;    // valid records on the page
    int Milliseconds = 0;
    std::string Error; // in plain words; empty when the page held records
};

// Blocks for as long as the request takes: never on the window thread.
TEngineProbe ProbeEngine(const TEngineDefinitionPtr& engine, const std::string& keyword);
