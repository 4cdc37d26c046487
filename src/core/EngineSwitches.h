#pragma once
// The option switches of the engines beyond the five that have fields of their own in the
// options record: one key a further engine in section Search of the options file ("Use" +
// the engine's name, e.g. UseOpenverse), on unless the user switches it off. A switch on
// does not reach the searches stored before the engine came: those run only the engines
// they were offered (table SearchEngine). Only the window thread changes them; crawl
// starts read them on the window thread too.
#include <string>

class TIniFile;
#include <vector>

bool IsEngineSwitchedOn(const std::string& key);
void SetEngineSwitch(const std::string& key, bool on);
// Reads the keys from the options file (a missing key: on).
void LoadEngineSwitches(const std::vector<std::string>& keys);
// Writes every switch read or set into the file (SaveOptions does); false when it cannot.
bool SaveEngineSwitches(TIniFile& ini);
