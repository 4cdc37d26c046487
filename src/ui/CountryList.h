#pragma once
// The country rows of the filter panel's suffix list: a name and the two-letter
// abbreviation that a filter's Postfixs stores. Some abbreviations stand for several rows
// (PT for the Azores, Madeira Island and Portugal), so checking one token checks them all.
#include <span>

struct TCountryRow {
    const char* Name;
    const char* Abbreviation;
};

// The 249 rows in the order of the list.
std::span<const TCountryRow> CountryRows();
