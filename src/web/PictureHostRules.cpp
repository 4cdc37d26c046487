/*
 * Builds a host's limits by tightening empty rules with the finder's politeness and that of every
 * catalog engine naming the host, then picks whose headers are sent; pacers are shared per host
 * name.
 */
#include "web/PictureHostRules.h"

#include "web/NamedInstance.h"

#include <algorithm>

namespace {
// The stricter of two limits where 0 means none.
int StricterLimit(int a, int b) {
    // With 0 or less meaning no limit: (0, 4) gives 4, (6, 4) gives 4, and (3, 0) gives 3.
    if (a <= 0)
        return b;
    return b <= 0 ? a : std::min(a, b);
}

void Tighten(TPictureHostRules& rules, const TEnginePoliteness& politeness) {
    rules.MaxTransfers = StricterLimit(rules.MaxTransfers, politeness.MaxTransfersPerHost);
    // Intervals take the larger value, so the longest wait wins.
    rules.MinIntervalMs = std::max(rules.MinIntervalMs, politeness.PictureIntervalMs);
}

bool SpeaksFor(const TEngineDefinition& engine, const std::string& host) {
    return std::find(engine.PictureHosts.begin(), engine.PictureHosts.end(), host) !=
           engine.PictureHosts.end();
}
} // namespace

TPictureHostRules PictureHostRules(const TEngineCatalog& catalog, const TEngineDefinition* finder,
                                   const std::string& host) {
    TPictureHostRules rules;
    const TEngineDefinition* speaker = nullptr;
    if (finder)
        Tighten(rules, finder->Politeness);
    for (const TEngineDefinitionPtr& engine : catalog.Engines) {
        if (!SpeaksFor(*engine, host))
            continue;
        Tighten(rules, engine->Politeness);
        if (!speaker)
            speaker = engine.get();
    }
    // A finder that names the host itself takes the place of the first catalog engine that does.
    if (finder && SpeaksFor(*finder, host))
        speaker = finder;
    if (const TEngineDefinition* voice = speaker ? speaker : finder)
        rules.Headers = EngineHeaders(*voice);
    return rules;
}

TRequestPacer& PictureHostPacer(const std::string& host) {
    return NamedInstance<TRequestPacer>(host);
}
