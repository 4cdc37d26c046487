/*
 * Puts the user's contact into the placeholders of an engine's request headers, and reports
 * engines that ask for a contact when none is given. Headers are copied, never changed in place.
 * The definition overload passes the Contact option to the list overload.
 */
#include "engines/EngineHeaders.h"

#include "core/Globals.h"
#include "engines/EngineFields.h"

namespace {
constexpr std::string_view Placeholder = "{contact}";

std::string WithContact(std::string value, const std::string& contact) {
    for (size_t at = value.find(Placeholder); at != std::string::npos;
         at = value.find(Placeholder, at)) {
        size_t start = at;
        // Only an empty contact takes the separator with it. The check start >= 2 keeps compare
        // inside the string.
        if (contact.empty() && start >= 2 &&
            (value.compare(start - 2, 2, "; ") == 0 || value.compare(start - 2, 2, ", ") == 0))
            start -= 2;
        value.replace(start, at + Placeholder.size() - start, contact);
        // Searching resumes after the inserted text, so a contact that itself holds "{contact}" is
        // not replaced again.
        at = start + contact.size();
    }
    return value;
}
} // namespace

THeaderList EngineHeaders(const THeaderList& headers, const std::string& contact) {
    THeaderList result;
    for (const auto& [name, value] : headers)
        result.emplace_back(name, WithContact(value, contact));
    return result;
}

THeaderList EngineHeaders(const TEngineDefinition& engine) {
    return EngineHeaders(engine.Headers, IniOptions.Contact.Get());
}

std::vector<std::string> ContactReport(const TEngineCatalog& catalog, const std::string& contact) {
    std::vector<std::string> lines;
    // A contact made only of blanks counts as none, so the engines are still reported.
    if (!TrimField(contact).empty())
        return lines;
    for (const TEngineDefinitionPtr& engine : catalog.Engines)
        if (engine->AsksForContact())
            lines.push_back(engine->Caption +
                            ": sends no contact address, which its service asks of every "
                            "client; give yours under \"Options...\" > \"Search Engines\"");
    return lines;
}
