#include "database/PictureStore.h"

#include "core/DebugTrace.h"
#include "core/Errors.h"
#include "core/Globals.h"
#include "core/TextUtil.h"
#include "database/Connection.h"
#include "database/Database.h"
#include "database/GroupCommit.h"
#include "database/HeldAddressStore.h"
#include "database/RowReader.h"

const char* const DownloadDateExpression =
    "IIF([SrcPicDownloadDate] < [ThumbDownloadDate] and SrcPicDownloadDate > 0, "
    "[SrcPicDownloadDate], [ThumbDownloadDate])";

namespace {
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
};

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
    return info;
}

// The picture name to store. A name that does not decode (a literal "%" in the URL) is
// stored as it stands rather than losing the picture.
std::string StoredPicName(const TPictureInfo& info) {
    try {
        return info.GetPicName();
    } catch (const EUrlDecodeError&) {
        return TextAfterLast(info.SrcPicUrl.empty() ? info.ThumbUrl : info.SrcPicUrl, "/");
    }
}

// Runs one update on a connection of its own; false (and a trace line) on any error.
template <class Bind> bool RunUpdate(const char* statement, Bind bind) {
    // A worker's update of its picture's row; committed with the others that wait.
    return RunInGroupCommit([&](TConnection& connection) {
        QSqlQuery query = connection.Prepare(statement);
        bind(query);
        connection.Run(query);
    });
}
} // namespace

TPictureList GetPictureList(const std::string& clause, int first, int last) {
    TPictureList list;
    bool window = first >= 0 && last >= 0 && last >= first;
    std::string statement = window
                                ? "select top " + std::to_string(static_cast<long long>(last) + 1) +
                                      " * from picture " + clause
                                : "select * from picture " + clause;
    try {
        TConnection connection;
        // The rows before the window are passed over in the database, not read.
        QSqlQuery query = connection.Prepare(statement, window ? first : 0);
        connection.Run(query);
        TRowReader row(query, {"PictureId", "SearchId", "SrcPicHeight", "SrcPicWidth", "SrcPicSize",
                               "SrcPicUrl", "SrcPicReferUrl", "SrcPicDownloadDate",
                               "SrcPicCreationDate", "SrcPicBPP", "SrcPicType",
                               "IsSrcPicDownloading", "ThumbUrl", "ThumbDownloadDate", "ThumbType",
                               "PicName", "SaveAs", "SrcPicSha256", "DuplicateOf"});
        while (query.next())
            list.push_back(ReadPicture(row));
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
    return list;
}

TPictureList GetPictures(const std::string& clause) {
    return GetPictureList(clause, -1, -1);
}

TPictureInfoPtr GetPictureById(int pictureId) {
    TPictureList list = GetPictures(" where PictureId =" + std::to_string(pictureId));
    return list.empty() ? nullptr : list.front();
}

std::vector<TPictureList> GetDuplicateGroups() {
    // A picture keeps a file when it was saved under a name and is no search's duplicate.
    static const std::string keepsFile =
        "DuplicateOf = 0 and SaveAs is not null and SrcPicDownloadDate > 0 and "
        "coalesce(SrcPicSha256, '') <> ''";
    const TPictureList pictures =
        GetPictures(" where " + keepsFile + " and SrcPicSha256 in (select SrcPicSha256 from " +
                    "Picture where " + keepsFile + " group by SrcPicSha256 having count(*) > 1) " +
                    "order by SrcPicSha256, SrcPicDownloadDate, PictureId");
    std::vector<TPictureList> groups;
    for (const TPictureInfoPtr& picture : pictures) {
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

TInsertResult InsertPicture(TConnection& connection, const TPictureInfo& info) {
    try {
        QSqlQuery query = connection.Prepare(
            " insert into picture(PictureId, SearchId, SrcPicHeight, SrcPicWidth, SrcPicSize, "
            "SrcPicUrl, SrcPicReferUrl, SrcPicType, ThumbUrl, ThumbType, PicName) values "
            "(:PictureId, :SearchId, :SrcPicHeight, :SrcPicWidth, :SrcPicSize, :SrcPicUrl, "
            ":SrcPicReferUrl, :SrcPicType, :ThumbUrl, :ThumbType, :PicName)");
        query.bindValue(":PictureId", info.PictureId);
        query.bindValue(":SearchId", info.SearchId);
        query.bindValue(":SrcPicHeight", info.SrcPicHeight);
        query.bindValue(":SrcPicWidth", info.SrcPicWidth);
        query.bindValue(":SrcPicSize", info.SrcPicSize);
        query.bindValue(":SrcPicUrl", TextValue(info.SrcPicUrl));
        query.bindValue(":SrcPicReferUrl", TextValue(info.SrcPicReferUrl));
        query.bindValue(":SrcPicType", TextValue(info.GetSrcPicType()));
        query.bindValue(":ThumbUrl", TextValue(info.ThumbUrl));
        query.bindValue(":ThumbType", TextValue(info.GetThumbType()));
        query.bindValue(":PicName", TextValue(StoredPicName(info)));
        try {
            connection.Run(query);
        } catch (const EDatabaseError&) {
            if (IsKeyTakenError(query))
                return TInsertResult::IdTaken;
            throw;
        }
        return TInsertResult::Inserted;
    } catch (const std::exception& error) {
        KESTRA_ERROR_TRACE(error);
        return TInsertResult::Failed;
    }
}

bool SetSrcPicDownloading(int pictureId, bool flag) {
    return RunUpdate("update Picture set IsSrcPicDownloading = :IsSrcPicDownloading where "
                     "PictureId = :PictureId",
                     [&](QSqlQuery& query) {
                         query.bindValue(":IsSrcPicDownloading", BoolValue(flag));
                         query.bindValue(":PictureId", pictureId);
                     });
}

bool SetThumbDownloaded(int pictureId, const std::string& type) {
    return RunUpdate("update Picture set ThumbDownloadDate=:ThumbDownloadDate, "
                     "ThumbType=coalesce(:ThumbType, ThumbType) where PictureId=:PictureId",
                     [&](QSqlQuery& query) {
                         query.bindValue(":ThumbDownloadDate", Now());
                         query.bindValue(":ThumbType",
                                         type.empty() ? NullValue() : TextValue(type));
                         query.bindValue(":PictureId", pictureId);
                     });
}

bool SetSrcPicDownloaded(int pictureId, const std::string& saveAs, TDateTime lastModified,
                         const std::string& type) {
    return RunUpdate(
        "update picture set IsSrcPicDownloading = false, SrcPicDownloadDate=:SrcPicDownloadDate, "
        "SrcPicCreationDate=:SrcPicCreationDate, SaveAs=:SaveAs, "
        "SrcPicType=coalesce(:SrcPicType, SrcPicType) where PictureId=:PictureId",
        [&](QSqlQuery& query) {
            query.bindValue(":SrcPicDownloadDate", Now());
            query.bindValue(":SrcPicCreationDate",
                            lastModified >= 1.0 ? QVariant(lastModified) : NullValue());
            query.bindValue(":SaveAs", saveAs.empty() ? NullValue() : TextValue(saveAs));
            query.bindValue(":SrcPicType", type.empty() ? NullValue() : TextValue(type));
            query.bindValue(":PictureId", pictureId);
        });
}

namespace {
// The picture of the search that keeps a file of this content, other than pictureId; 0: none.
int ContentHolder(TConnection& connection, int pictureId, const std::string& sha256) {
    QSqlQuery query = connection.Prepare(
        "select PictureId from Picture where SrcPicSha256 = :Sha and DuplicateOf = 0 and "
        "PictureId <> :PictureId and SearchId = (select SearchId from Picture where PictureId "
        "= :PictureId) and SrcPicDownloadDate > 0 limit 1");
    query.bindValue(":Sha", TextValue(sha256));
    query.bindValue(":PictureId", pictureId);
    connection.Run(query);
    return query.next() ? query.value(0).toInt() : 0;
}
} // namespace

int SetSrcPicDownloaded(int pictureId, const std::string& saveAs, TDateTime lastModified,
                        const std::string& type, const std::string& sha256,
                        bool passOverDuplicate) {
    int holder = 0;
    const bool done = RunInGroupCommit([&](TConnection& connection) {
        // The group's commits run one after another, so the lookup and the update see every
        // earlier worker's content.
        holder = passOverDuplicate ? ContentHolder(connection, pictureId, sha256) : 0;
        QSqlQuery query = connection.Prepare(
            "update picture set IsSrcPicDownloading = false, SrcPicDownloadDate=:Date, "
            "SrcPicCreationDate=:Created, SaveAs=:SaveAs, SrcPicSha256=:Sha, "
            "SrcPicType=coalesce(:SrcPicType, SrcPicType), DuplicateOf=:Holder "
            "where PictureId=:PictureId");
        query.bindValue(":Date", Now());
        query.bindValue(":Created", lastModified >= 1.0 ? QVariant(lastModified) : NullValue());
        query.bindValue(":SaveAs", saveAs.empty() || holder ? NullValue() : TextValue(saveAs));
        query.bindValue(":Sha", TextValue(sha256));
        query.bindValue(":SrcPicType", type.empty() ? NullValue() : TextValue(type));
        query.bindValue(":Holder", holder);
        query.bindValue(":PictureId", pictureId);
        connection.Run(query);
    });
    return done ? holder : -1;
}

bool UpdatePictureDims(int width, int height, int bpp, int pictureId) {
    return RunUpdate("update picture set SrcPicHeight=:SrcPicHeight, SrcPicWidth=:SrcPicWidth,"
                     "SrcPicBPP=:SrcPicBPP where PictureId=:PictureId",
                     [&](QSqlQuery& query) {
                         query.bindValue(":SrcPicHeight", height);
                         query.bindValue(":SrcPicWidth", width);
                         query.bindValue(":SrcPicBPP", bpp);
                         query.bindValue(":PictureId", pictureId);
                     });
}

void ResetDownloadDates(int pictureId) {
    ExecSQL("update Picture set SrcPicDownloadDate = 0, ThumbDownloadDate=0 where PictureId = " +
            std::to_string(pictureId));
}

void DeletePicture(int pictureId) {
    ExecSQL("delete from picture where PictureId =" + std::to_string(pictureId));
}

void DeletePictureByUser(const TPictureInfo& picture) {
    TConnection connection;
    connection.BeginImmediate();
    try {
        QSqlQuery orphans = connection.Prepare(
            "update Picture set DuplicateOf = 0, SrcPicDownloadDate = 0 where DuplicateOf = :Id");
        orphans.bindValue(":Id", picture.PictureId);
        connection.Run(orphans);
        QSqlQuery remove = connection.Prepare("delete from Picture where PictureId = :Id");
        remove.bindValue(":Id", picture.PictureId);
        connection.Run(remove);
        ForgetAddress(connection, picture.SearchId, picture.SrcPicUrl);
        connection.Commit();
    } catch (...) {
        connection.Rollback();
        throw;
    }
}

void ClearSrcPicDownloading() {
    ExecSQL("update Picture set IsSrcPicDownloading = false");
}

bool IsSaveAsTaken(int searchId, const std::string& name) {
    try {
        TConnection connection;
        QSqlQuery query = connection.Prepare(
            "select PictureId from Picture where SearchId=:SearchId and SaveAs=:SaveAs");
        query.bindValue(":SearchId", searchId);
        query.bindValue(":SaveAs", TextValue(name));
        connection.Run(query);
        return query.next();
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
        return true;
    }
}

void LoadDownloadedPicIds(std::vector<std::string>& list) {
    try {
        TConnection connection;
        QSqlQuery query = connection.Prepare("select PictureId from Picture where "
                                             "(SrcPicDownloadDate > 0 or ThumbDownloadDate > 0)");
        connection.Run(query);
        // The identifiers are gathered first so that the list grows once: a large harvest
        // has a million of them, and growing a list of strings row by row costs more than
        // reading the rows.
        std::vector<int> ids;
        while (query.next())
            ids.push_back(query.value(0).toInt());
        list.reserve(list.size() + ids.size());
        for (int id : ids)
            list.push_back(std::to_string(id));
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
}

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
        {IniOptions.ByDownloadDate, DownloadDateExpression},
        {IniOptions.ByBPP, "SrcPicBPP"},
        {IniOptions.ByType, "SrcPicType"},
        {IniOptions.ByName, "PicName"},
        {IniOptions.ByRelative, "PictureId"},
        {IniOptions.ByPicUrl, "SrcPicUrl"},
        {IniOptions.ByWidthHeight, "SrcPicWidth * SrcPicHeight"},
    };
    for (const auto& key : keys) {
        if (key.Option)
            return std::string(key.Expression) + (IniOptions.Asc ? " asc" : " desc");
    }
    return "";
}
