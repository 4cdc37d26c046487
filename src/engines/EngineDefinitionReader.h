#pragma once
// Reading an engine definition from its JSON text. A definition that does not parse, or
// that lacks a required field or holds one of the wrong kind, gives no definition and one
// line in plain words that says what is wrong.
#include "engines/EngineDefinition.h"

#include <string>

// The definition in text, or nullptr with error set ("missing \"query.address\"", ...).
TEngineDefinitionPtr ReadEngineDefinition(const std::string& text, std::string& error);
