#pragma once
// The catalog's schema version and the ordered steps that bring an older catalog up to it.
//
// The version is kept in the file itself (SQLite's user_version). Version 1 is the first
// delivered schema: tables Search, Picture and Filter. Version 2 adds the tables of the
// engines beyond the five that table Search has columns for, and of what engines say
// about a picture's origin, with triggers that remove a search's and a picture's rows
// when they are deleted, whatever deletes them:
//   SearchEngine (SearchId, Engine, PageNum): an engine takes part in a search when the
//     search has its row; PageNum is that engine's page counter.
//   PictureProvenance (PictureId, License, Creator, LandingUrl).
//   EngineReport (SearchId, Engine, PagesFetched, RecordsFound, RecordsKept, LastError):
//     what each engine did in the search's last run.
// Version 3 keeps each picture once and what is needed to credit it:
//   HeldAddress (SearchId, Address): every source address a search has stored, normalised
//     (AddressKey.h); the row stays when the program deletes the picture (the early check),
//     so a crawl passes the address over ever after, and goes when the user deletes it.
//   EngineReport.RecordsHeld: results passed over because the search held them.
//   Picture.SrcPicSha256 (hex, set once the source is saved) and Picture.DuplicateOf (the
//     PictureId whose file holds the same content; 0: none), index PictureBySha256.
//   PictureProvenance.Title, CreatorUrl, LicenseVersion, LicenseUrl, Engine (the name of
//     the engine that found the picture), FoundDate (the moment it was found).
// Version 4 lets several programs, on several machines, share one catalog:
//   SearchLease (SearchId, Machine, ProcessId, LeaseUntil): the program running the search
//     and until when (seconds since 1970 by the catalog's clock) its lease lasts unless
//     renewed; a search runs in one program at a time (SearchLeaseStore.h).
//   CatalogChange (Writer, Mark): on a server, every program's count of its writes to the
//     searches and pictures, so that the others refresh what they show (CatalogChangeStore.h).
//   Picture.Machine, Picture.StorageDir: the machine that stored the picture and its storage
//     folder there, where the picture's files lie (empty in rows from before: this machine's
//     storage folder).
// Files written before the version was recorded say 0: they hold version 1, or version 2
// without saying so (they have table EngineReport), which counts as version 2: its version
// is recorded in place, nothing else changes.
//
// db/schema.sql makes a catalog of the newest version directly; a test keeps both ways
// giving the same tables.
//
// A catalog on a PostgreSQL server keeps its version in table CatalogVersion. The program
// makes such a catalog itself on an empty database: the version-1 tables in the server's
// types (ServerBaseStep), then the same steps as a file's. No copy is made before a
// server's catalog is upgraded (the server's own dumps do that); each step holds an
// advisory lock, so two programs starting at once take the steps one after the other.
#include "core/CatalogLocation.h"

#include <string>

inline constexpr int CatalogSchemaVersion = 4;

// What a catalog file is, read without changing it.
struct TCatalogState {
    // Empty: a server's database without the catalog's tables, made at the upgrade.
    enum class TKind { Missing, Unreadable, NotACatalog, Empty, Older, Current, Newer };
    TKind Kind = TKind::Missing;
    int Version = 0;       // the version it holds (see above for a file that says 0)
    bool Recorded = false; // the file says which version it holds
    std::string Problem;   // plain words, for every kind but Older and Current
    // A current server catalog lacks a trigger that marks changes for the other programs
    // (made before filters had one); the upgrade adds it.
    bool MarksMissing = false;
};
TCatalogState ReadCatalogState(const std::string& file);
TCatalogState ReadCatalogState(const TCatalogLocation& location);

// What UpgradeCatalog did.
struct TCatalogUpgrade {
    bool Upgraded = false;  // at least one step ran
    int From = 0, To = 0;   // the versions before and after
    std::string BackupFile; // the copy of the file as it was, kept beside it
    std::string Problem;    // plain words when it failed; the file is then as it was
                            // after the last whole step
};
// Brings an older catalog up to CatalogSchemaVersion. Before the first step the file is
// copied beside itself as "Kestra.v<old version>.mdb" (a number added when that name is
// taken); each step runs in one transaction that also records its version, so a kill
// leaves the file at the last whole step and the next start goes on from there. A current
// catalog is left as it is (one that does not say its version gets it written, with no copy
// and no Upgraded); a newer one, or a file that is no catalog, is refused.
TCatalogUpgrade UpgradeCatalog(const std::string& file);
// The same for a file whose state the caller has just read (start-up reads it once).
TCatalogUpgrade UpgradeCatalog(const std::string& file, const TCatalogState& state);
// The same for a catalog that may be a server's: an Empty one is made.
TCatalogUpgrade UpgradeCatalog(const TCatalogLocation& location);
TCatalogUpgrade UpgradeCatalog(const TCatalogLocation& location, const TCatalogState& state);
