/*
 * Cuts fields by moving the page's start offset, so each cut costs only the text it reads.
 */
#include "engines/PageText.h"

size_t TPageText::Find(std::string_view marker, size_t from) const {
    return FindMarker(View(), marker, from);
}

// When either marker is missing, the field and page stay untouched.
bool ExtractBetween(TPageText& text, std::string_view start, std::string_view end,
                    std::string& field) {
    std::string_view rest = text.View();
    TFieldSpan span = FindField(rest, start, end);
    if (!span.Found())
        return false;
    field.assign(rest.substr(span.FieldStart, span.EndMarker - span.FieldStart));
    text.EraseFront(span.EndMarker);
    return true;
}
