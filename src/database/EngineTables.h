#pragma once
// The tables of the engines beyond the five that table Search has columns for, and of
// what engines say about a picture's origin:
//   SearchEngine (SearchId, Engine, PageNum): an engine takes part in a search when the
//     search has its row; PageNum is that engine's page counter.
//   PictureProvenance (PictureId, License, Creator, LandingUrl).
//   EngineReport (SearchId, Engine, PagesFetched, RecordsFound, RecordsKept, LastError):
//     what each engine did in the search's last run.
// Triggers remove a search's and a picture's rows when they are deleted, whatever deletes
// them. A database made before these tables gets them at start, nothing stored touched.
#include <string>

// The statements that make the tables and triggers when missing (also in db/schema.sql).
extern const char* const EngineTableStatements[];

// Makes whatever of the tables and triggers is missing in the program's database; false
// (and traced) when it cannot. Window thread, at start.
bool UpgradeEngineTables();
