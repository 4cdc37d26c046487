#pragma once
// The password of a catalog server, asked of the user when the server wants one that
// neither PGPASSWORD nor the password file (~/.pgpass) gives: at start, and by the Catalog
// page's "Test". What the user types is held in memory until Kestra ends
// (database/ServerPassword.h) and written nowhere.
#include "core/CatalogLocation.h"

#include <functional>
#include <optional>
#include <string>

class QWidget;

// Asks for the password of the location's user on its server; refused: the last one was
// refused. nullopt when the user cancels.
std::optional<std::string> AskCatalogPassword(QWidget* parent, const TCatalogLocation& location,
                                              bool refused);

// Tests answer the prompt: the hook sees each one instead of the user. An empty function
// restores the real dialog.
using TCatalogPasswordHook =
    std::function<std::optional<std::string>(const TCatalogLocation&, bool refused)>;
void SetCatalogPasswordHook(TCatalogPasswordHook hook);

// At start, before the catalog is read: as long as the server refuses for want of a
// password, asks for one and holds it. False, with the reason in plain words in problem,
// when the user cancels (Kestra then ends, having changed nothing) or when the server
// cannot be used for another reason (it is not waited for a second time).
bool ObtainCatalogPassword(const TCatalogLocation& location, std::string& problem);
