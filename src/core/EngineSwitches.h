#pragma once
// The option switches of the engines beyond the five that have fields of their own in the
// options record: one key a further engine in section Search of the options file ("Use" +
// the engine's name, e.g. UseOpenverse), as its definition says until the user sets it
// (most are on; an engine delivered off waits to be switched on). A switch on
// does not reach the searches stored before the engine came: those run only the engines
// they were offered (table SearchEngine). Only the window thread changes them; crawl
// starts read them on the window thread too.
#include <string>
#include <utility>
#include <vector>

class TIniFile;

// byDefault: the answer for a key neither read nor set.
bool IsEngineSwitchedOn(const std::string& key, bool byDefault = true);
void SetEngineSwitch(const std::string& key, bool on);
// Reads the keys from the options file; a key missing there gets its default (the second
// of each pair).
void LoadEngineSwitches(const std::vector<std::pair<std::string, bool>>& keys);
// Writes every switch read or set into the file (SaveOptions does); false when it cannot.
bool SaveEngineSwitches(TIniFile& ini);
