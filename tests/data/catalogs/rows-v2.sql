-- The rows of the version-2 fixture catalog (catalog-v2.mdb) beyond those of rows-v1.sql:
-- what the engines beyond the five, provenance and the engines' reports hold, as a Kestra
-- of that version left them, before catalogs recorded their version. Made with:
--   sqlite3 catalog-v2.mdb < schema-v2.sql && sqlite3 catalog-v2.mdb < rows-v1.sql &&
--   sqlite3 catalog-v2.mdb < rows-v2.sql && sqlite3 catalog-v2.mdb "pragma journal_mode=wal"
INSERT INTO SearchEngine (SearchId, Engine, PageNum) VALUES (11, 'openverse', 0),
    (11, 'commons', 0), (12, 'openverse', 4), (12, 'commons', 2);
INSERT INTO PictureProvenance (PictureId, License, Creator, LandingUrl)
    SELECT PictureId, 'by-sa 4.0', 'Ann «Example», "quoted"',
           'https://example.org/landing/' || PictureId
    FROM Picture WHERE SearchId = 12;
INSERT INTO EngineReport (SearchId, Engine, PagesFetched, RecordsFound, RecordsKept, LastError)
    VALUES (12, 'openverse', 4, 80, 12, ''),
           (12, 'commons', 2, 40, 0, 'HTTP 429: waiting 30 s');
