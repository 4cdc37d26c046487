/*
 * Reads export records either straight from a SQLite catalog file or, when CurrentCatalog() names
 * a server, through a TConnection of its own set to read-only transactions. Each public call
 * checks Server_ first and hands server work to its private twin, so Db_ is used only when no
 * server is set. Both paths build the same SQL from RecordColumns and Chosen. RecordOf turns a row
 * into a TCreditRecord through TStatement or TServerRow, which offer the same Text, Int and Real
 * by column index. Failures leave their reason in Problem_, and a later failure overwrites it.
 */
#include "database/CreditReader.h"

#include "core/CatalogLocation.h"
#include "database/Connection.h"

#include <QSqlError>
#include <cctype>
#include <filesystem>
#include <sqlite3.h>

namespace {
// Start of the message both lookup paths set when no search matches; the caller appends the
// searched text and the rest of the sentence.
constexpr const char* NoSearch = "there is no search named \"";

// A prepared statement that finalises itself.
struct TStatement {
    // Stays null when db is null or preparation fails, so every caller tests it before stepping.
    sqlite3_stmt* Handle = nullptr;
    TStatement(sqlite3* db, const std::string& sql) {
        if (db)
            sqlite3_prepare_v2(db, sql.c_str(), -1, &Handle, nullptr);
    }
    // sqlite3_finalize accepts a null handle, so a failed preparation needs no separate path here.
    ~TStatement() { sqlite3_finalize(Handle); }
    std::string Text(int column) const {
        const unsigned char* text = sqlite3_column_text(Handle, column);
        // A NULL column gives a null pointer, read as empty text, so a picture with no provenance
        // row gets empty provenance texts.
        return text ? reinterpret_cast<const char*>(text) : "";
    }
    // A NULL column reads as 0 here and as 0.0 in Real, which is why RecordOf tests dates with >
    // 0.
    int Int(int column) const { return sqlite3_column_int(Handle, column); }
    double Real(int column) const { return sqlite3_column_double(Handle, column); }
};

// "where" part of the chosen pictures: the search's, or those listed (numbers only).
std::string Chosen(int searchId, const std::vector<int>& pictureIds) {
    // Ids are joined as plain numbers: searchId 7 with pictureIds {3, 5} gives " where P.SearchId
    // = 7 and P.PictureId in (3,5)". The leading space lets callers append the text directly to
    // their select.
    std::string where = " where P.SearchId = " + std::to_string(searchId);
    if (pictureIds.empty())
        return where;
    std::string list;
    // The comma goes before every id but the first.
    for (int id : pictureIds)
        list += (list.empty() ? "" : ",") + std::to_string(id);
    return where + " and P.PictureId in (" + list + ")";
}

// The column order fixes the indexes RecordOf reads, 0 (PictureId) through 21 (FoundDate). Left
// joins keep pictures without provenance. Column 9 takes SaveAs from the picture this one
// duplicates when DuplicateOf is nonzero and that picture has a name, else the picture's own.
constexpr const char* RecordColumns =
    "select P.PictureId, P.SearchId, P.SrcPicUrl, P.SrcPicWidth, P.SrcPicHeight, P.SrcPicType, "
    "P.SrcPicDownloadDate, P.SrcPicSha256, P.DuplicateOf, coalesce(H.SaveAs, P.SaveAs), "
    "P.ThumbUrl, P.ThumbType, P.ThumbDownloadDate, V.Title, V.Creator, V.CreatorUrl, V.License, "
    "V.LicenseVersion, V.LicenseUrl, V.LandingUrl, V.Engine, V.FoundDate "
    "from Picture P left join PictureProvenance V on V.PictureId = P.PictureId "
    "left join Picture H on H.PictureId = P.DuplicateOf and P.DuplicateOf <> 0";

// The error_code overload keeps a missing file from throwing; on error file_size returns a
// sentinel, which becomes 0 here.
uint64_t FileSize(const std::string& path) {
    std::error_code error;
    const uint64_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

// A row of the server's answer read as a TStatement's.
struct TServerRow {
    // Refers to the query rather than copying a record, so one TServerRow reads whichever record
    // query.next() has moved to.
    const QSqlQuery& Query;
    std::string Text(int column) const { return Query.value(column).toString().toStdString(); }
    int Int(int column) const { return Query.value(column).toInt(); }
    double Real(int column) const { return Query.value(column).toDouble(); }
};

// One column mapping for both paths; TRow needs only Text, Int and Real by index.
template <class TRow>
TCreditRecord RecordOf(const TRow& row, const std::string& storageDir,
                       const std::string& searchFolder) {
    TCreditRecord record;
    record.PictureId = row.Int(0);
    record.SearchId = row.Int(1);
    record.SourceUrl = row.Text(2);
    record.Width = row.Int(3);
    record.Height = row.Int(4);
    record.Type = row.Text(5);
    record.Downloaded = row.Real(6);
    record.Sha256 = row.Text(7);
    record.DuplicateOf = row.Int(8);
    // Without searchFolder, storageDir "/data/" and SearchId 12 give "/data/12/", so storageDir
    // must end in "/".
    const std::string folder =
        searchFolder.empty() ? storageDir + std::to_string(record.SearchId) + "/" : searchFolder;
    const std::string saveAs = row.Text(9);
    // FilePath and Bytes are filled only when a name is stored and the download date is positive.
    if (!saveAs.empty() && record.Downloaded > 0) {
        record.FilePath = folder + saveAs;
        record.Bytes = FileSize(record.FilePath);
    }
    // Upper-casing the type gives the extension: type "jpg" for picture 40 gives
    // "thumbnails/40.JPG" inside the folder.
    std::string thumbType = row.Text(11);
    for (char& c : thumbType)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    // A thumbnail path needs both a positive thumbnail download date (column 12) and a type.
    if (row.Real(12) > 0 && !thumbType.empty())
        record.ThumbPath =
            folder + "thumbnails/" + std::to_string(record.PictureId) + "." + thumbType;
    TPictureProvenance& p = record.Provenance;
    p.Title = row.Text(13);
    p.Creator = row.Text(14);
    p.CreatorUrl = row.Text(15);
    p.License = row.Text(16);
    p.LicenseVersion = row.Text(17);
    p.LicenseUrl = row.Text(18);
    p.LandingUrl = row.Text(19);
    p.Engine = row.Text(20);
    p.FoundDate = row.Real(21);
    return record;
}
} // namespace

// The path is chosen once: with a server catalog Server_ is set and Db_ stays null; otherwise Db_
// is opened read-only on catalogFile.
TCreditReader::TCreditReader(const std::string& catalogFile) {
    // The file beside the program is not the catalog when a server holds it: reading it
    // would export another catalog's pictures.
    if (const TCatalogLocation catalog = CurrentCatalog(); catalog.IsServer()) {
        // A connection of its own, outside the program's kept ones, that never writes.
        Server_ = std::make_unique<TConnection>(catalog, false);
        try {
            Server_->Exec("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY");
        } catch (const std::exception& error) {
            // Server_ stays set after this failure, so callers here check Problem() right after
            // construction.
            Problem_ = error.what();
        }
        return;
    }
    if (sqlite3_open_v2(catalogFile.c_str(), &Db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can hand back a handle even when it fails, so the message comes from
        // that handle; no handle means memory could not be allocated.
        Problem_ = "cannot read the catalog " + catalogFile + ": " +
                   (Db_ ? sqlite3_errmsg(Db_) : "out of memory");
        sqlite3_close(Db_);
        // Reset so the destructor and the later null checks see no database.
        Db_ = nullptr;
        return;
    }
    // A running Kestra may be writing: wait for it rather than fail.
    sqlite3_busy_timeout(Db_, 10000);
}

TCreditReader::~TCreditReader() {
    // sqlite3_close accepts null, which covers server mode and a failed open; Server_ is released
    // by its unique_ptr after this body.
    sqlite3_close(Db_);
}

std::optional<int> TCreditReader::FindSearch(const std::string& nameOrId) {
    if (Server_)
        return FindServerSearch(nameOrId);
    // ?1 is bound once and used three times. The ordering puts an exact-case name match first: for
    // "12", a search named "12" beats the search whose id is 12, and "Cats" beats "cats". limit 1
    // keeps one row.
    TStatement query(Db_, "select SearchId from Search where SearchName = ?1 collate nocase "
                          "or cast(SearchId as text) = ?1 order by SearchName = ?1 desc limit 1");
    if (!query.Handle) {
        // Without a database, Problem_ keeps the constructor's reason; otherwise it takes SQLite's
        // message.
        Problem_ = Db_ ? sqlite3_errmsg(Db_) : Problem_;
        return std::nullopt;
    }
    // SQLITE_TRANSIENT makes SQLite copy the text before the call returns.
    sqlite3_bind_text(query.Handle, 1, nameOrId.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(query.Handle) == SQLITE_ROW)
        return query.Int(0);
    Problem_ = NoSearch + nameOrId + "\" or with that number";
    return std::nullopt;
}

// Empty text for a missing search or a failed read; Problem_ is never set here.
std::string TCreditReader::SearchName(int searchId) {
    if (Server_) {
        try {
            QSqlQuery query = Server_->Prepare("select SearchName from Search where SearchId = " +
                                               std::to_string(searchId));
            Server_->Run(query);
            return query.next() ? TServerRow{query}.Text(0) : "";
        } catch (const std::exception&) {
            return "";
        }
    }
    TStatement query(Db_,
                     "select SearchName from Search where SearchId = " + std::to_string(searchId));
    return query.Handle && sqlite3_step(query.Handle) == SQLITE_ROW ? query.Text(0) : "";
}

// With unknownLicenseOnly, only pictures whose License and LicenseUrl are both null or empty are
// counted. Null covers pictures with no provenance row at all, because of the left join.
int TCreditReader::Count(int searchId, const std::vector<int>& pictureIds,
                         bool unknownLicenseOnly) {
    std::string sql = "select count(*) from Picture P left join PictureProvenance V on "
                      "V.PictureId = P.PictureId" +
                      Chosen(searchId, pictureIds);
    if (unknownLicenseOnly)
        sql += " and coalesce(V.License, '') = '' and coalesce(V.LicenseUrl, '') = ''";
    if (Server_)
        return ServerCount(sql);
    TStatement query(Db_, sql);
    // A failed read and an empty selection both give 0, and neither sets Problem_.
    return query.Handle && sqlite3_step(query.Handle) == SQLITE_ROW ? query.Int(0) : 0;
}

// Newest first means descending PictureId. When each returns false the read stops and still counts
// as success.
bool TCreditReader::Read(int searchId, const std::vector<int>& pictureIds,
                         const std::string& storageDir,
                         const std::function<bool(const TCreditRecord&)>& each,
                         const std::string& searchFolder) {
    const std::string sql =
        RecordColumns + Chosen(searchId, pictureIds) + " order by P.PictureId desc";
    if (Server_)
        return ReadServer(sql, storageDir, searchFolder, SearchName(searchId), each);
    TStatement query(Db_, sql);
    if (!query.Handle) {
        Problem_ = Db_ ? sqlite3_errmsg(Db_) : Problem_;
        return false;
    }
    // The name is read once and copied into every record.
    const std::string name = SearchName(searchId);
    int step;
    while ((step = sqlite3_step(query.Handle)) == SQLITE_ROW) {
        TCreditRecord record = RecordOf(query, storageDir, searchFolder);
        record.SearchName = name;
        if (!each(record))
            return true;
    }
    // Only SQLITE_DONE means every row was read; any other code is kept as the failure.
    if (step != SQLITE_DONE) {
        Problem_ = sqlite3_errmsg(Db_);
        return false;
    }
    return true;
}

// The same lookup as the SQLite one, with three named placeholders all bound to nameOrId.
std::optional<int> TCreditReader::FindServerSearch(const std::string& nameOrId) {
    // The server compares the catalog's texts without regard to case.
    try {
        QSqlQuery query = Server_->Prepare(
            "select SearchId from Search where SearchName = :Name or cast(SearchId as text) = "
            ":Id order by case when SearchName = :Exact then 0 else 1 end limit 1");
        for (const char* name : {":Name", ":Id", ":Exact"})
            query.bindValue(QString::fromLatin1(name), QString::fromStdString(nameOrId));
        Server_->Run(query);
        if (query.next())
            return TServerRow{query}.Int(0);
        // Set inside the try, so an exception's text replaces this message in the catch.
        Problem_ = NoSearch + nameOrId + "\" or with that number";
    } catch (const std::exception& error) {
        Problem_ = error.what();
    }
    return std::nullopt;
}

// Unlike the file path's Count, a failure here sets Problem_; the result is still 0.
int TCreditReader::ServerCount(const std::string& sql) {
    try {
        QSqlQuery query = Server_->Prepare(sql);
        Server_->Run(query);
        return query.next() ? TServerRow{query}.Int(0) : 0;
    } catch (const std::exception& error) {
        Problem_ = error.what();
        return 0;
    }
}

bool TCreditReader::ReadServer(const std::string& sql, const std::string& storageDir,
                               const std::string& searchFolder, const std::string& name,
                               const std::function<bool(const TCreditRecord&)>& each) {
    try {
        QSqlQuery query = Server_->Prepare(sql);
        Server_->Run(query);
        // Made once before the loop; it follows each record query.next() moves to.
        const TServerRow row{query};
        while (query.next()) {
            TCreditRecord record = RecordOf(row, storageDir, searchFolder);
            record.SearchName = name;
            if (!each(record))
                return true;
        }
        // A valid lastError tells a failed fetch apart from an answer that simply ran out of rows.
        if (query.lastError().isValid()) {
            Problem_ = query.lastError().text().toStdString();
            return false;
        }
        return true;
    } catch (const std::exception& error) {
        Problem_ = error.what();
        return false;
    }
}
