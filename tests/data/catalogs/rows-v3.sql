-- The rows of the version-3 fixture catalog (catalog-v3.mdb) beyond those of rows-v1.sql and
-- rows-v2.sql: what holding each picture once and the credits added, as a Kestra of that
-- version left them, its version recorded. Made with:
--   sqlite3 catalog-v3.mdb < schema-v3.sql && sqlite3 catalog-v3.mdb < rows-v1.sql &&
--   sqlite3 catalog-v3.mdb < rows-v2.sql && sqlite3 catalog-v3.mdb < rows-v3.sql &&
--   sqlite3 catalog-v3.mdb "pragma journal_mode=wal"
-- Every stored source address is held by its search (the addresses are already in their
-- normal form), and one more that the early check rejected, whose row is gone.
INSERT INTO HeldAddress (SearchId, Address)
    SELECT SearchId, SrcPicUrl FROM Picture WHERE coalesce(SrcPicUrl, '') <> '';
INSERT INTO HeldAddress (SearchId, Address) VALUES (12, 'http://pics.example.com/rejected.gif');
-- Saved sources have their content's hash; two of search 12 hold the same content, the later
-- one a duplicate of the first without a file of its own.
UPDATE Picture SET SrcPicSha256 = printf('%064x', -PictureId) WHERE SrcPicDownloadDate > 0;
UPDATE Picture SET SrcPicSha256 = (SELECT SrcPicSha256 FROM Picture WHERE PictureId = -1000000 + 2 * 7919),
                   DuplicateOf = -1000000 + 2 * 7919, SaveAs = NULL
    WHERE PictureId = -1000000 + 4 * 7919;
UPDATE PictureProvenance SET Title = 'Sunset n° ' || PictureId, CreatorUrl = 'https://example.org/ann',
    LicenseVersion = '4.0', LicenseUrl = 'https://creativecommons.org/licenses/by-sa/4.0/',
    Engine = 'openverse', FoundDate = 46010.25;
UPDATE EngineReport SET RecordsHeld = 7 WHERE Engine = 'openverse';
