/*
 * Reads and writes rows of table Picture. Every list read goes through PictureList, which runs
 * "select * from picture" plus a where text on a connection of its own and turns each row into a
 * TPictureInfo by the column positions of PictureColumn. Updates of a worker's marks go through
 * RunUpdate and so through the group commit, other single statements through RunAlone, and both
 * report failure as false. The insert and the download writes stamp the row with this machine's
 * name and storage folder, and on a server catalog OfThisMachine limits the downloading marks read
 * or cleared to this machine's rows. Page order comes from OrderClause, which reads the ini
 * options through GetSortExpression.
 */
#include "database/PictureStore.h"

#include "core/CatalogLocation.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "core/MachineName.h"
#include "core/TextUtil.h"
#include "database/GroupCommit.h"
#include "database/HeldAddressStore.h"
#include "database/Statement.h"
#include "database/StoreCall.h"

// Gives the earlier of the two download dates, but a source date counts only when it is above
// zero: source 5 and thumb 7 give 5, source 0 and thumb 7 give 7. A file catalog gets a fixed IIF
// text, and a server catalog gets its dialect's conditional.
std::string DownloadDateExpression(const TCatalogDialect& dialect) {
    // Written as the index PictureByDownloadDate is, so that a page in this order reads it.
    if (!dialect.IsServer())
        return "IIF([SrcPicDownloadDate] < [ThumbDownloadDate] and SrcPicDownloadDate > 0, "
               "[SrcPicDownloadDate], [ThumbDownloadDate])";
    return dialect.If("SrcPicDownloadDate < ThumbDownloadDate and SrcPicDownloadDate > 0",
                      "SrcPicDownloadDate", "ThumbDownloadDate");
}

namespace {
// These are positions in the column list that ReadPictures hands to Rows, and they must match that
// list one for one, or ReadPicture reads each field from the wrong column.
enum PictureColumn {
    colPictureId,
    colSearchId,
    colSrcPicHeight,
    colSrcPicWidth,
    colSrcPicSize,
    colSrcPicUrl,
    colSrcPicReferUrl,
    colSrcPicDownloadDate,
    colSrcPicCreationDate,
    colSrcPicBPP,
    colSrcPicType,
    colIsSrcPicDownloading,
    colThumbUrl,
    colThumbDownloadDate,
    colThumbType,
    colPicName,
    colSaveAs,
    colSrcPicSha256,
    colDuplicateOf,
    colMachine,
    colStorageDir,
};

// Null text and dates become empty strings and 0; the type, name and SaveAs setters run only for
// values that are not null, so the new record keeps what it holds otherwise.
TPictureInfoPtr ReadPicture(const TRowReader& row) {
    auto info = std::make_shared<TPictureInfo>();
    info->PictureId = row.Int(colPictureId);
    info->SearchId = row.Int(colSearchId);
    info->SrcPicHeight = row.Int(colSrcPicHeight);
    info->SrcPicWidth = row.Int(colSrcPicWidth);
    info->SrcPicSize = row.Int(colSrcPicSize);
    info->SrcPicUrl = row.TextOr(colSrcPicUrl, "");
    info->SrcPicReferUrl = row.TextOr(colSrcPicReferUrl, "");
    info->SrcPicDownloadDate = row.RealOr(colSrcPicDownloadDate, 0);
    info->SrcPicCreationDate = row.RealOr(colSrcPicCreationDate, 0);
    info->SrcPicBPP = row.Int(colSrcPicBPP);
    if (!row.IsNull(colSrcPicType))
        info->SetSrcPicType(row.Text(colSrcPicType));
    info->IsSrcPicDownloading = row.Bool(colIsSrcPicDownloading);
    info->ThumbUrl = row.TextOr(colThumbUrl, "");
    info->ThumbDownloadDate = row.RealOr(colThumbDownloadDate, 0);
    if (!row.IsNull(colThumbType))
        info->SetThumbType(row.Text(colThumbType));
    if (!row.IsNull(colPicName))
        info->SetPicName(row.Text(colPicName));
    if (!row.IsNull(colSaveAs))
        info->SaveAs = row.Text(colSaveAs);
    info->SrcPicSha256 = row.TextOr(colSrcPicSha256, "");
    info->DuplicateOf = row.Int(colDuplicateOf);
    info->Machine = row.TextOr(colMachine, "");
    info->StorageDir = row.TextOr(colStorageDir, "");
    return info;
}

// Runs one update of a worker's picture row, committed with the others that wait; false
// (and a trace line) on any error.
bool RunUpdate(const char* statement, const TBindings& values) {
    return RunInGroupCommit(
        [&](TConnection& connection) { TStatement(connection, statement).Run(values); });
}

// Runs one statement on a connection of its own; false (and a trace line) on any error.
bool RunAlone(const std::string& statement, const TBindings& values,
              std::source_location caller = std::source_location::current()) {
    return StoreCall(
               [&](TConnection& connection) { TStatement(connection, statement).Run(values); },
               caller)
        .Ok();
}

// The pictures "select * from picture " + where selects, rows first..last when the window
// is valid (see GetPicturePage).
TPictureList ReadPictures(TConnection& connection, const std::string& where,
                          const TBindings& values, int first = -1, int last = -1) {
    // A window counts only when both bounds are set and in order. With first 20 and last 29, the
    // statement reads the top 30 rows, passes over the first 20 and gives ten. Otherwise every
    // matching row is read.
    const bool window = first >= 0 && last >= 0 && last >= first;
    // last + 1 is widened to long long, so last at the largest int does not overflow.
    const std::string statement = window ? "select top " +
                                               std::to_string(static_cast<long long>(last) + 1) +
                                               " * from picture " + where
                                         : "select * from picture " + where;
    // The rows before the window are passed over in the database, not read.
    return TStatement(connection, statement, window ? first : 0)
        .Run(values)
        .Rows({"PictureId",
               "SearchId",
               "SrcPicHeight",
               "SrcPicWidth",
               "SrcPicSize",
               "SrcPicUrl",
               "SrcPicReferUrl",
               "SrcPicDownloadDate",
               "SrcPicCreationDate",
               "SrcPicBPP",
               "SrcPicType",
               "IsSrcPicDownloading",
               "ThumbUrl",
               "ThumbDownloadDate",
               "ThumbType",
               "PicName",
               "SaveAs",
               "SrcPicSha256",
               "DuplicateOf",
               "Machine",
               "StorageDir"},
              ReadPicture);
}

// ReadPictures on a connection of its own; empty when the store fails (traced).
TPictureList PictureList(const std::string& where, const TBindings& values, int first = -1,
                         int last = -1,
                         std::source_location caller = std::source_location::current()) {
    return StoreCall(
               [&](TConnection& connection) {
                   return ReadPictures(connection, where, values, first, last);
               },
               caller)
        .ValueOr({});
}

// These conditions are pasted into where clauses. A picture counts as downloaded when either file
// has a date above zero. A file counts as missing when its date is null or not above zero and it
// has an address.
const char* const Downloaded = "(SrcPicDownloadDate > 0 or ThumbDownloadDate > 0)";
const char* const ThumbMissing =
    "((ThumbDownloadDate is null or ThumbDownloadDate <= 0) and ThumbUrl <> '')";
const char* const SourceMissing =
    "((SrcPicDownloadDate is null or SrcPicDownloadDate <= 0) and SrcPicUrl <> '')";

// An empty expression, which GetSortExpression gives when no sort option is set, leaves the rows
// unordered instead of writing a bare order by.
std::string OrderClause(TPictureOrder order) {
    std::string expression;
    switch (order) {
    case TPictureOrder::ById:
        expression = "PictureId";
        break;
    // Arrival sorts by DownloadDateExpression, in the form the index uses, followed by the
    // dialect's clause that treats nulls as the smallest value.
    case TPictureOrder::Arrival:
        expression =
            DownloadDateExpression(CurrentDialect()) + CurrentDialect().NullsAsSmallest(true);
        break;
    case TPictureOrder::SortOptions:
        expression = GetSortExpression();
        break;
    }
    return expression.empty() ? "" : " order by " + expression;
}

// Found has no condition of its own. It falls through to 1 = 1, so the caller can always append
// "and SearchId".
const char* CountCondition(TPictureCount which) {
    switch (which) {
    case TPictureCount::Found:
        break;
    case TPictureCount::Downloaded:
        return Downloaded;
    case TPictureCount::ThumbnailDownloaded:
        return "ThumbDownloadDate > 0";
    case TPictureCount::SourceDownloaded:
        return "SrcPicDownloadDate > 0";
    }
    return "1 = 1";
}
} // namespace

// Only downloaded pictures of the search are listed. first and last pick zero-based rows of that
// ordered list, with last included.
TPictureList GetPicturePage(int searchId, TPictureOrder order, int first, int last) {
    return PictureList(std::string("where ") + Downloaded + " and SearchId = :SearchId" +
                           OrderClause(order),
                       {{":SearchId", searchId}}, first, last);
}

TPictureList GetSearchPictures(int searchId) {
    return PictureList("where SearchId = :SearchId order by PictureId", {{":SearchId", searchId}});
}

TPictureList GetAllPictures() {
    return PictureList("order by PictureId", {});
}

namespace {
// On a shared catalog, the pictures whose marks this machine set: another machine's
// downloads under way are its own.
struct TOfThisMachine {
    std::string Condition;
    TBindings Values;
};
// A file catalog gets no condition and no bindings, so callers add nothing. On a server, rows with
// no machine set also count as this machine's.
TOfThisMachine OfThisMachine() {
    if (!CurrentCatalog().IsServer())
        return {};
    return {" and (Machine = '' or Machine = :Machine)", {{":Machine", TextValue(MachineName())}}};
}
} // namespace

TPictureList GetDownloadingPictures() {
    const TOfThisMachine here = OfThisMachine();
    return PictureList("where IsSrcPicDownloading <> 0" + here.Condition, here.Values);
}

// Each flag adds its missing-file condition, and the two are joined by or when both are set. With
// neither flag set, no statement runs and the list is empty. The highest identifiers come first.
TPictureList GetPicturesLackingFiles(int searchId, bool thumbnails, bool sources) {
    std::string missing;
    if (thumbnails)
        missing = ThumbMissing;
    if (sources)
        missing += (missing.empty() ? "" : " or ") + std::string(SourceMissing);
    if (missing.empty())
        return {};
    return PictureList("where SearchId = :SearchId and (" + missing + ") order by PictureId desc",
                       {{":SearchId", searchId}});
}

// The reader is handed to StoreReadFirst together with the where text and bindings, so the read
// runs on the connection that StoreReadFirst supplies.
TStoreResult<TPictureInfoPtr> GetPictureById(int pictureId) {
    return StoreReadFirst(
        [](TConnection& connection, const std::string& where, const TBindings& values) {
            return ReadPictures(connection, where, values);
        },
        "where PictureId = :PictureId", {{":PictureId", pictureId}});
}

// The overload that takes a connection does the count. This one opens its own connection through
// StoreCall, which reports a failed store in the result.
TStoreResult<int> CountPictures(int searchId, TPictureCount which) {
    return StoreCall(
        [&](TConnection& connection) { return CountPictures(connection, searchId, which); });
}

// count(*) without a group yields exactly one row, so NextValue holds a value even when no picture
// matches, and that value is 0.
int CountPictures(TConnection& connection, int searchId, TPictureCount which) {
    return TStatement(connection, std::string("select count(*) from Picture where ") +
                                      CountCondition(which) + " and SearchId = :SearchId")
        .Run({{":SearchId", searchId}})
        .NextValue()
        .value()
        .toInt();
}

// Reads, in one statement, every picture that keeps a file and shares its SHA-256 with at least
// one other such picture. The rows come ordered by hash and are cut into a new group wherever the
// hash changes. Within a group the earliest download comes first, with PictureId breaking ties.
// Hashes A, A, B, B, B give one group of two and one of three.
std::vector<TPictureList> GetDuplicateGroups() {
    // A picture keeps a file when it was saved under a name and is no search's duplicate.
    static const std::string keepsFile =
        "DuplicateOf = 0 and SaveAs is not null and SrcPicDownloadDate > 0 and "
        "coalesce(SrcPicSha256, '') <> ''";
    const TPictureList pictures =
        PictureList("where " + keepsFile + " and SrcPicSha256 in (select SrcPicSha256 from " +
                        "Picture where " + keepsFile + " group by SrcPicSha256 having count(*) " +
                        "> 1) order by SrcPicSha256, SrcPicDownloadDate, PictureId",
                    {});
    std::vector<TPictureList> groups;
    for (const TPictureInfoPtr& picture : pictures) {
        // Each new group receives its first picture right after it is added, so back().front()
        // always exists here.
        if (groups.empty() || groups.back().front()->SrcPicSha256 != picture->SrcPicSha256)
            groups.emplace_back();
        groups.back().push_back(picture);
    }
    return groups;
}

TInsertResult InsertPicture(const TPictureInfo& info) {
    TConnection connection; // a failure to open shows as Failed at the statement
    return InsertPicture(connection, info);
}

// Returns what RunInsert reports, so a key already in use can come back as IdTaken, which
// StoreNewPicture uses to try another identifier. Any other store failure becomes Failed.
TInsertResult InsertPicture(TConnection& connection, const TPictureInfo& info) {
    // The record's derived values are settled by its owner: the store only binds fields. A
    // name that does not decode (left empty) is stored as the address's last part stands
    // rather than losing the picture.
    const std::string& address = info.SrcPicUrl.empty() ? info.ThumbUrl : info.SrcPicUrl;
    // With no source address the thumbnail's address is used. An address ending in /a/b.jpg with
    // an empty PicName stores b.jpg as the name.
    const std::string name = info.PicName.empty() ? TextAfterLast(address, "/") : info.PicName;
    // Machine and StorageDir record that the row was made here. The download date columns are not
    // part of the insert.
    const TBindings values = {{":PictureId", info.PictureId},
                              {":SearchId", info.SearchId},
                              {":SrcPicHeight", info.SrcPicHeight},
                              {":SrcPicWidth", info.SrcPicWidth},
                              {":SrcPicSize", info.SrcPicSize},
                              {":SrcPicUrl", TextValue(info.SrcPicUrl)},
                              {":SrcPicReferUrl", TextValue(info.SrcPicReferUrl)},
                              {":SrcPicType", TextValue(info.SrcPicType.Get())},
                              {":ThumbUrl", TextValue(info.ThumbUrl)},
                              {":ThumbType", TextValue(info.ThumbType.Get())},
                              {":PicName", TextValue(name)},
                              {":Machine", TextValue(MachineName())},
                              {":StorageDir", TextValue(GetStorageDir())}};
    return StoreCall(connection,
                     [&](TConnection& on) {
                         // KeyedInsert lets the dialect shape the insert around the key column
                         // PictureId.
                         return TStatement(on,
                                           on.Dialect().KeyedInsert(
                                               " insert into picture(PictureId, SearchId, "
                                               "SrcPicHeight, SrcPicWidth, SrcPicSize, SrcPicUrl, "
                                               "SrcPicReferUrl, SrcPicType, ThumbUrl, ThumbType, "
                                               "PicName, Machine, StorageDir) values "
                                               "(:PictureId, :SearchId, :SrcPicHeight, "
                                               ":SrcPicWidth, :SrcPicSize, :SrcPicUrl, "
                                               ":SrcPicReferUrl, :SrcPicType, :ThumbUrl, "
                                               ":ThumbType, :PicName, :Machine, :StorageDir)",
                                               "PictureId"))
                             .RunInsert(values, false);
                     })
        .ValueOr(TInsertResult::Failed);
}

// The update moves the row to this machine and its storage folder even when flag is false.
bool SetSrcPicDownloading(int pictureId, bool flag) {
    // The download runs here, into this machine's storage folder: the mark is this machine's.
    return RunUpdate("update Picture set IsSrcPicDownloading = :IsSrcPicDownloading, Machine = "
                     ":Machine, StorageDir = :StorageDir where PictureId = :PictureId",
                     {{":IsSrcPicDownloading", BoolValue(flag)},
                      {":Machine", TextValue(MachineName())},
                      {":StorageDir", TextValue(GetStorageDir())},
                      {":PictureId", pictureId}});
}

// With sourceFollows, the same update also marks the source as downloading, so both changes commit
// together. An empty type keeps the stored ThumbType through coalesce.
bool SetThumbDownloaded(int pictureId, const std::string& type, bool sourceFollows) {
    // The file is saved here, into this machine's storage folder.
    const TBindings values = {{":ThumbDownloadDate", Now()},
                              {":ThumbType", type.empty() ? NullValue() : TextValue(type)},
                              {":Machine", TextValue(MachineName())},
                              {":StorageDir", TextValue(GetStorageDir())},
                              {":PictureId", pictureId}};
    if (sourceFollows)
        return RunUpdate("update Picture set ThumbDownloadDate=:ThumbDownloadDate, "
                         "ThumbType=coalesce(:ThumbType, ThumbType), IsSrcPicDownloading=1, "
                         "Machine=:Machine, StorageDir=:StorageDir where PictureId=:PictureId",
                         values);
    return RunUpdate("update Picture set ThumbDownloadDate=:ThumbDownloadDate, "
                     "ThumbType=coalesce(:ThumbType, ThumbType), Machine=:Machine, "
                     "StorageDir=:StorageDir where PictureId=:PictureId",
                     values);
}

// An empty saveAs or type binds null. A null type keeps the stored one through coalesce, but a
// null SaveAs overwrites the stored one. A lastModified below 1.0 stores no creation date.
bool SetSrcPicDownloaded(int pictureId, const std::string& saveAs, TDateTime lastModified,
                         const std::string& type) {
    return RunUpdate(
        "update picture set IsSrcPicDownloading = 0, SrcPicDownloadDate=:SrcPicDownloadDate, "
        "SrcPicCreationDate=:SrcPicCreationDate, SaveAs=:SaveAs, "
        "SrcPicType=coalesce(:SrcPicType, SrcPicType), Machine=:Machine, "
        "StorageDir=:StorageDir where PictureId=:PictureId",
        {{":SrcPicDownloadDate", Now()},
         {":Machine", TextValue(MachineName())},
         {":StorageDir", TextValue(GetStorageDir())},
         {":SrcPicCreationDate", lastModified >= 1.0 ? QVariant(lastModified) : NullValue()},
         {":SaveAs", saveAs.empty() ? NullValue() : TextValue(saveAs)},
         {":SrcPicType", type.empty() ? NullValue() : TextValue(type)},
         {":PictureId", pictureId}});
}

namespace {
// The picture of the search that keeps a file of this content, other than pictureId; 0: none.
// "+SearchId" keeps the planner on the content's index: by the search's index it would read
// every picture of the search for each source saved, a harvest quadratic in its size.
int ContentHolder(TConnection& connection, int pictureId, const std::string& sha256) {
    // The subquery gives the search of pictureId itself. Only holders that are already downloaded
    // and are not duplicates themselves count.
    const std::optional<QVariant> holder =
        TStatement(connection,
                   "select PictureId from Picture where SrcPicSha256 = :Sha and DuplicateOf = 0 "
                   "and PictureId <> :PictureId and +SearchId = (select SearchId from Picture "
                   "where PictureId = :PictureId) and SrcPicDownloadDate > 0 limit 1")
            .Run({{":Sha", TextValue(sha256)}, {":PictureId", pictureId}})
            .NextValue();
    return holder ? holder->toInt() : 0;
}
} // namespace

// Returns the holder's PictureId when another picture of the search already keeps this content, 0
// when this picture keeps its file, and -1 when the group commit failed. A duplicate gets
// DuplicateOf set and a null SaveAs, so it keeps no name of its own. Without passOverDuplicate the
// lookup is skipped, but the hash is still stored.
int SetSrcPicDownloaded(int pictureId, const std::string& saveAs, TDateTime lastModified,
                        const std::string& type, const std::string& sha256,
                        bool passOverDuplicate) {
    int holder = 0;
    const bool done = RunInGroupCommit([&](TConnection& connection) {
        // The group's commits run one after another, so the lookup and the update see every
        // earlier worker's content.
        holder = passOverDuplicate ? ContentHolder(connection, pictureId, sha256) : 0;
        TStatement(connection,
                   "update picture set IsSrcPicDownloading = 0, SrcPicDownloadDate=:Date, "
                   "SrcPicCreationDate=:Created, SaveAs=:SaveAs, SrcPicSha256=:Sha, "
                   "SrcPicType=coalesce(:SrcPicType, SrcPicType), DuplicateOf=:Holder, "
                   "Machine=:Machine, StorageDir=:StorageDir where PictureId=:PictureId")
            .Run({{":Date", Now()},
                  {":Machine", TextValue(MachineName())},
                  {":StorageDir", TextValue(GetStorageDir())},
                  {":Created", lastModified >= 1.0 ? QVariant(lastModified) : NullValue()},
                  {":SaveAs", saveAs.empty() || holder ? NullValue() : TextValue(saveAs)},
                  {":Sha", TextValue(sha256)},
                  {":SrcPicType", type.empty() ? NullValue() : TextValue(type)},
                  {":Holder", holder},
                  {":PictureId", pictureId}});
    });
    return done ? holder : -1;
}

// Stores the source's dimensions and bits per pixel. The arguments come width first, while the
// statement binds height first.
bool UpdatePictureDims(int width, int height, int bpp, int pictureId) {
    return RunUpdate("update picture set SrcPicHeight=:SrcPicHeight, SrcPicWidth=:SrcPicWidth,"
                     "SrcPicBPP=:SrcPicBPP where PictureId=:PictureId",
                     {{":SrcPicHeight", height},
                      {":SrcPicWidth", width},
                      {":SrcPicBPP", bpp},
                      {":PictureId", pictureId}});
}

// Zero, not null, marks both files as not downloaded, so the Downloaded condition and the page
// listing leave the picture out.
bool ResetDownloadDates(int pictureId) {
    return RunAlone("update Picture set SrcPicDownloadDate = 0, ThumbDownloadDate=0 where "
                    "PictureId = :PictureId",
                    {{":PictureId", pictureId}});
}

// Removes only the row. Unlike DeletePictureByUser, it leaves in place the duplicates that point
// at the row and the search's held address.
bool DeletePicture(int pictureId) {
    return RunAlone("delete from picture where PictureId = :PictureId",
                    {{":PictureId", pictureId}});
}

// All three steps run in one immediate transaction. The picture's duplicates are released with
// DuplicateOf 0 and download date 0, so they count as not downloaded; then the row is deleted and
// the search forgets its source address. Any exception rolls all of it back and is thrown on to
// the caller.
void DeletePictureByUser(const TPictureInfo& picture) {
    TConnection connection;
    connection.BeginImmediate();
    try {
        TStatement(connection, "update Picture set DuplicateOf = 0, SrcPicDownloadDate = 0 "
                               "where DuplicateOf = :Id")
            .Run({{":Id", picture.PictureId}});
        TStatement(connection, "delete from Picture where PictureId = :Id")
            .Run({{":Id", picture.PictureId}});
        ForgetAddress(connection, picture.SearchId, picture.SrcPicUrl);
        connection.Commit();
    } catch (...) {
        connection.Rollback();
        throw;
    }
}

// On a server catalog only this machine's marks, and those of rows with no machine, are cleared,
// so another machine's downloads under way stay marked.
bool ClearSrcPicDownloading() {
    const TOfThisMachine here = OfThisMachine();
    return RunAlone("update Picture set IsSrcPicDownloading = 0 where IsSrcPicDownloading <> 0" +
                        here.Condition,
                    here.Values);
}

// A failed store answers true, so the name counts as taken.
bool IsSaveAsTaken(int searchId, const std::string& name) {
    return StoreCall([&](TConnection& connection) {
               return TStatement(connection, "select PictureId from Picture where "
                                             "SearchId=:SearchId and SaveAs=:SaveAs")
                   .Run({{":SearchId", searchId}, {":SaveAs", TextValue(name)}})
                   .Next();
           })
        .ValueOr(true);
}

void LoadDownloadedPicIds(std::vector<std::string>& list) {
    // The identifiers are gathered first so that the list grows once: a large harvest has
    // a million of them, and growing a list of strings row by row costs more than reading
    // the rows.
    const std::vector<int> ids =
        StoreCall([](TConnection& connection) {
            TStatement statement(connection,
                                 std::string("select PictureId from Picture where ") + Downloaded);
            std::vector<int> read;
            statement.Run();
            while (statement.Next())
                read.push_back(statement.Value(0).toInt());
            return read;
        }).ValueOr({});
    list.reserve(list.size() + ids.size());
    for (int id : ids)
        list.push_back(std::to_string(id));
}

// The first option set, in the order of the table, wins and the later ones are ignored. The
// download date has no column and uses DownloadDateExpression. ByWidth with Asc false gives
// "SrcPicWidth desc" followed by the dialect's null clause for a descending order. The result is
// empty when no option is set.
std::string GetSortExpression() {
    const struct {
        const std::atomic<bool>& Option;
        const char* Expression;
    } keys[] = {
        {IniOptions.ByHeight, "SrcPicHeight"},
        {IniOptions.ByWidth, "SrcPicWidth"},
        {IniOptions.BySize, "SrcPicSize"},
        {IniOptions.ByReferUrl, "SrcPicUrl"},
        {IniOptions.ByReferrer, "SrcPicReferUrl"},
        {IniOptions.ByCreateDate, "SrcPicCreationDate"},
        {IniOptions.ByDownloadDate, nullptr},
        {IniOptions.ByBPP, "SrcPicBPP"},
        {IniOptions.ByType, "SrcPicType"},
        {IniOptions.ByName, "PicName"},
        {IniOptions.ByRelative, "PictureId"},
        {IniOptions.ByPicUrl, "SrcPicUrl"},
        {IniOptions.ByWidthHeight, "SrcPicWidth * SrcPicHeight"},
    };
    for (const auto& key : keys) {
        if (key.Option) {
            const TCatalogDialect dialect = CurrentDialect();
            return (key.Expression ? std::string(key.Expression)
                                   : DownloadDateExpression(dialect)) +
                   (IniOptions.Asc ? " asc" : " desc") + dialect.NullsAsSmallest(IniOptions.Asc);
        }
    }
    return "";
}
