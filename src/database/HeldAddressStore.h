#pragma once
// Table HeldAddress: the source addresses each search holds or once held, as AddressKey
// writes them (see CatalogSchema.h). A crawl passes over a result whose address its search
// holds there.
#include <string>

class TConnection;

// Enters the address of a source as held by the search, on the caller's connection (inside
// its transaction); true when it was not held yet. An empty address is never held: true.
// Throws on failure.
bool HoldAddress(TConnection& connection, int searchId, const std::string& srcUrl);
// True when the search holds the address. False when the store fails (traced).
bool IsAddressHeld(int searchId, const std::string& srcUrl);
// The search forgets the address of the picture: the user deleted it, so a later run may
// find it again. On the caller's connection; throws on failure.
void ForgetAddress(TConnection& connection, int searchId, const std::string& srcUrl);
