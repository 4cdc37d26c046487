-- The rows of the version-1 fixture catalog (catalog-v1.mdb): searches, a filter of the
-- user's own and pictures with every column used, some of them Null, as a first-release
-- Kestra left them. Made with:
--   sqlite3 catalog-v1.mdb < schema-v1.sql && sqlite3 catalog-v1.mdb < rows-v1.sql &&
--   sqlite3 catalog-v1.mdb "pragma journal_mode=wal"   (as every Kestra leaves its file)
INSERT INTO Filter (FilterName, MinWidth, MaxWidth, MinHeight, MinFileSize, IsGetGif, Postfixs)
    VALUES ('Tall ones', 100, 4000, 600, 20, 0, 'com|org');
INSERT INTO Search (SearchId, SearchName, SearchKeyword, SearchDate, DownloadType, MatureType,
                    FilterId, KeepTime, KeepStructure, PicNamePattern, GooglePageNum)
    VALUES (11, 'Kestrels', 'kestrel', 46000.25, 0, 1, 0, 0, 0, '0', 0);
INSERT INTO Search (SearchId, SearchName, SearchKeyword, SearchDate, DownloadType, MatureType,
                    FilterId, KeepTime, KeepStructure, PicNamePattern, GooglePageNum,
                    YahooPageNum, PicSearchPageNum, DittoPageNum, ClipartPageNum,
                    CorbisPageNum)
    VALUES (12, 'L''été à Paris, "quoted"', 'été paris', 46001.5, 1, 2,
            (SELECT FilterId FROM Filter WHERE FilterName = 'Tall ones'), 1, 1, '2', 3, 4, 5,
            6, 7, 8);
INSERT INTO Search (SearchId, SearchName, SearchKeyword, SearchDate, DownloadType, MatureType,
                    FilterId, PicNamePattern)
    VALUES (13, 'Sources only', 'falcon', 46002.75, 2, 0, 1, '1');
WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 24)
INSERT INTO Picture (PictureId, SearchId, SrcPicHeight, SrcPicWidth, SrcPicSize, SrcPicUrl,
                     SrcPicReferUrl, SrcPicDownloadDate, SrcPicCreationDate, SrcPicBPP,
                     SrcPicType, IsSrcPicDownloading, ThumbUrl, ThumbDownloadDate, ThumbType,
                     PicName, SaveAs)
    SELECT -1000000 + x * 7919, CASE WHEN x % 2 = 0 THEN 12 ELSE 13 END, 100 + x, 200 + x,
           x * 1024, 'http://pics.example.com/' || x || '.jpg',
           'http://pages.example.com/p' || x || '.html',
           CASE WHEN x % 3 = 0 THEN NULL ELSE 46003 + x / 10.0 END,
           CASE WHEN x % 4 = 0 THEN NULL ELSE 45000 + x END, 24,
           CASE x % 3 WHEN 0 THEN 'jpg' WHEN 1 THEN 'png' ELSE 'gif' END, 0,
           'http://thumbs.example.com/' || x || '.jpg',
           CASE WHEN x % 5 = 0 THEN NULL ELSE 46003 + x / 20.0 END, 'jpg',
           'picture ' || x || CASE WHEN x = 7 THEN ' «ñandú»' ELSE '' END,
           CASE WHEN x % 6 = 0 THEN NULL ELSE 'saved-' || x || '.jpg' END
    FROM n;
