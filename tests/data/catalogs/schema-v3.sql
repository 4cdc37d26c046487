-- The delivered database Kestra.mdb: its tables, their indexes and a few filters.
-- The build turns this file into the template build/share/kestra/Kestra.mdb; the program
-- never creates the file. A catalog of an older version is brought up to this one by the
-- program's upgrade steps (src/database/CatalogSchema.cpp): a change here is a new version
-- there, with its step, and the version below.
--
-- Text that the window compares or sorts (names, types, addresses) compares without
-- regard to case. Booleans are 0/1, date-times REAL day numbers from 30 Dec 1899.

CREATE TABLE Search (
    SearchId         INTEGER NOT NULL PRIMARY KEY,
    SearchName       TEXT    NOT NULL DEFAULT '' COLLATE NOCASE,
    SearchKeyword    TEXT    NOT NULL DEFAULT '',
    SearchDate       REAL    NOT NULL DEFAULT 0,
    DownloadType     INTEGER NOT NULL DEFAULT 0,
    MatureType       INTEGER NOT NULL DEFAULT 0,
    FilterId         INTEGER NOT NULL DEFAULT 0,
    KeepTime         INTEGER NOT NULL DEFAULT 0,
    KeepStructure    INTEGER NOT NULL DEFAULT 0,
    PicNamePattern   TEXT    NOT NULL DEFAULT '0',
    GooglePageNum    INTEGER NOT NULL DEFAULT 0,
    YahooPageNum     INTEGER NOT NULL DEFAULT 0,
    PicSearchPageNum INTEGER NOT NULL DEFAULT 0,
    DittoPageNum     INTEGER NOT NULL DEFAULT 0,
    ClipartPageNum   INTEGER NOT NULL DEFAULT 0,
    CorbisPageNum    INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX SearchByName ON Search (SearchName);

-- PictureId is the row's key (a rowid alias): a second picture with the same id is refused.
CREATE TABLE Picture (
    PictureId           INTEGER PRIMARY KEY,
    SearchId            INTEGER NOT NULL,
    SrcPicHeight        INTEGER NOT NULL DEFAULT 0,
    SrcPicWidth         INTEGER NOT NULL DEFAULT 0,
    SrcPicSize          INTEGER NOT NULL DEFAULT 0,
    SrcPicUrl           TEXT COLLATE NOCASE,
    SrcPicReferUrl      TEXT COLLATE NOCASE,
    SrcPicDownloadDate  REAL,
    SrcPicCreationDate  REAL,
    SrcPicBPP           INTEGER NOT NULL DEFAULT 0,
    SrcPicType          TEXT COLLATE NOCASE,
    IsSrcPicDownloading INTEGER NOT NULL DEFAULT 0,
    ThumbUrl            TEXT,
    ThumbDownloadDate   REAL,
    ThumbType           TEXT,
    PicName             TEXT COLLATE NOCASE,
    SaveAs              TEXT
);
-- Counting a search's downloaded pictures reads this index alone; it also serves the
-- deletes by SearchId and the pages in PictureId order (the rowid follows the key).
CREATE INDEX PictureBySearch ON Picture (SearchId, ThumbDownloadDate, SrcPicDownloadDate);
CREATE INDEX PictureBySearchId ON Picture (SearchId);
-- One index per sort key of the picture pages, so that a page of a large search is read in
-- order from the index instead of sorting the whole search.
CREATE INDEX PictureByHeight ON Picture (SearchId, SrcPicHeight);
CREATE INDEX PictureByWidth ON Picture (SearchId, SrcPicWidth);
CREATE INDEX PictureBySize ON Picture (SearchId, SrcPicSize);
CREATE INDEX PictureByUrl ON Picture (SearchId, SrcPicUrl);
CREATE INDEX PictureByReferrer ON Picture (SearchId, SrcPicReferUrl);
CREATE INDEX PictureByCreateDate ON Picture (SearchId, SrcPicCreationDate);
CREATE INDEX PictureByDownloadDate ON Picture (SearchId,
    IIF([SrcPicDownloadDate] < [ThumbDownloadDate] and SrcPicDownloadDate > 0,
        [SrcPicDownloadDate], [ThumbDownloadDate]));
CREATE INDEX PictureByBPP ON Picture (SearchId, SrcPicBPP);
CREATE INDEX PictureByType ON Picture (SearchId, SrcPicType);
CREATE INDEX PictureByName ON Picture (SearchId, PicName);
CREATE INDEX PictureByArea ON Picture (SearchId, SrcPicWidth * SrcPicHeight);

-- A new filter gives only its name; every limit starts at 0 (no limit), the three picture
-- types are allowed and no domain suffix is required.
CREATE TABLE Filter (
    FilterName  TEXT    NOT NULL UNIQUE COLLATE NOCASE,
    FilterId    INTEGER PRIMARY KEY AUTOINCREMENT,
    MinBPP      INTEGER NOT NULL DEFAULT 0,
    MaxBPP      INTEGER NOT NULL DEFAULT 0,
    MinWidth    INTEGER NOT NULL DEFAULT 0,
    MaxWidth    INTEGER NOT NULL DEFAULT 0,
    MinHeight   INTEGER NOT NULL DEFAULT 0,
    MaxHeight   INTEGER NOT NULL DEFAULT 0,
    MinFileSize INTEGER NOT NULL DEFAULT 0,
    MaxFileSize INTEGER NOT NULL DEFAULT 0,
    IsGetJpg    INTEGER NOT NULL DEFAULT 1,
    IsGetPng    INTEGER NOT NULL DEFAULT 1,
    IsGetGif    INTEGER NOT NULL DEFAULT 1,
    Postfixs    TEXT    NOT NULL DEFAULT ''
);

INSERT INTO Filter (FilterName, MinWidth, MinHeight, MinBPP, IsGetGif)
    VALUES ('Wallpaper', 1024, 768, 16, 0);
INSERT INTO Filter (FilterName, MaxWidth, MaxHeight, IsGetJpg)
    VALUES ('Small Icons', 64, 64, 0);
INSERT INTO Filter (FilterName, MinWidth, MinHeight, MinFileSize, IsGetPng, IsGetGif)
    VALUES ('Large Photos', 1600, 1200, 200, 0, 0);
INSERT INTO Filter (FilterName, MaxBPP) VALUES ('Black and White', 1);

-- Version 2. The engines beyond the five that table Search has columns for: an engine takes
-- part in a search when the search has its row here, and PageNum is that engine's page
-- counter.
CREATE TABLE IF NOT EXISTS SearchEngine (SearchId INTEGER NOT NULL, Engine TEXT NOT NULL, PageNum INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (SearchId, Engine));
-- What an engine says of a picture's origin: its licence, creator and landing page.
CREATE TABLE IF NOT EXISTS PictureProvenance (PictureId INTEGER PRIMARY KEY, License TEXT NOT NULL DEFAULT '', Creator TEXT NOT NULL DEFAULT '', LandingUrl TEXT NOT NULL DEFAULT '');
-- What each engine did in a search's last run, shown in the search's tip.
CREATE TABLE IF NOT EXISTS EngineReport (SearchId INTEGER NOT NULL, Engine TEXT NOT NULL, PagesFetched INTEGER NOT NULL DEFAULT 0, RecordsFound INTEGER NOT NULL DEFAULT 0, RecordsKept INTEGER NOT NULL DEFAULT 0, LastError TEXT NOT NULL DEFAULT '', PRIMARY KEY (SearchId, Engine));
-- A deleted search or picture takes its rows here with it, whatever deletes it.
CREATE TRIGGER IF NOT EXISTS EngineReportOfDeletedSearch AFTER DELETE ON Search BEGIN DELETE FROM EngineReport WHERE SearchId = old.SearchId; END;
CREATE TRIGGER IF NOT EXISTS SearchEngineOfDeletedSearch AFTER DELETE ON Search BEGIN DELETE FROM SearchEngine WHERE SearchId = old.SearchId; END;
CREATE TRIGGER IF NOT EXISTS ProvenanceOfDeletedPicture AFTER DELETE ON Picture BEGIN DELETE FROM PictureProvenance WHERE PictureId = old.PictureId; END;

-- Version 3. Every source address a search holds, normalised, kept when the program deletes
-- the picture; the source's content hash and the picture whose file holds the same content;
-- what an engine says to credit a picture.
CREATE TABLE IF NOT EXISTS HeldAddress (SearchId INTEGER NOT NULL, Address TEXT NOT NULL, PRIMARY KEY (SearchId, Address)) WITHOUT ROWID;
CREATE TRIGGER IF NOT EXISTS HeldAddressOfDeletedSearch AFTER DELETE ON Search BEGIN DELETE FROM HeldAddress WHERE SearchId = old.SearchId; END;
ALTER TABLE EngineReport ADD COLUMN RecordsHeld INTEGER NOT NULL DEFAULT 0;
ALTER TABLE Picture ADD COLUMN SrcPicSha256 TEXT;
ALTER TABLE Picture ADD COLUMN DuplicateOf INTEGER NOT NULL DEFAULT 0;
CREATE INDEX IF NOT EXISTS PictureBySha256 ON Picture (SrcPicSha256) WHERE SrcPicSha256 IS NOT NULL;
ALTER TABLE PictureProvenance ADD COLUMN Title TEXT NOT NULL DEFAULT '';
ALTER TABLE PictureProvenance ADD COLUMN CreatorUrl TEXT NOT NULL DEFAULT '';
ALTER TABLE PictureProvenance ADD COLUMN LicenseVersion TEXT NOT NULL DEFAULT '';
ALTER TABLE PictureProvenance ADD COLUMN LicenseUrl TEXT NOT NULL DEFAULT '';
ALTER TABLE PictureProvenance ADD COLUMN Engine TEXT NOT NULL DEFAULT '';
ALTER TABLE PictureProvenance ADD COLUMN FoundDate REAL NOT NULL DEFAULT 0;

-- The schema version this file makes.
PRAGMA user_version = 3;
