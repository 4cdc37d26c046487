/*
 * Derives the picture record's computed values: picture types from its addresses, its display
 * name, its storage paths, the file name its source is saved under, and whether a filter accepts
 * it. The two type getters fill the locked texts lazily, and each may ask the other's address once
 * when its own is empty. Paths start from StorageRoot, which uses this machine's storage folder
 * unless a server catalog names another machine and a folder for the record. MakeSrcPicPath
 * chooses SaveAs under NameMutex_ and reserves the name by creating an empty file. RetypeSrcPic
 * then renames only a SaveAs that already has a picture extension.
 */
#include "core/PictureInfo.h"

#include "core/CatalogLocation.h"
#include "core/Errors.h"
#include "core/Filter.h"
#include "core/Globals.h"
#include "core/MachineName.h"
#include "core/PicFileName.h"
#include "core/SearchInfo.h"
#include "core/TextUtil.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Names tried before MakeSrcPicPath gives up on a folder.
constexpr int MaxNameAttempts = 100000;

// Casting each byte to unsigned char keeps std::toupper defined for bytes above 127.
std::string UpperCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// The stored type, else the type of url; remembered when found. fallBack asks the other
// type once, so that the two fall-backs never call each other more than once.
std::string LazyType(TSyncText& type, const std::string& url,
                     std::string (*fallBack)(const TPictureInfo&, bool), const TPictureInfo& info,
                     bool mayFallBack) {
    // An empty stored type counts as unknown, so an address that yields no type is examined again
    // on every call.
    std::string value = type.Get();
    if (!value.empty())
        return value;
    // A set address decides alone: when its extension is no picture type, the other type is not
    // consulted.
    if (!url.empty())
        value = TPictureInfo::FileTypeFromUrl(url);
    else if (mayFallBack)
        value = fallBack(info, false);
    // Only a found type is stored; for example, SrcPicUrl ".../a.jpeg" stores "JPG" in SrcPicType.
    if (!value.empty())
        type = value;
    return value;
}

std::string ThumbTypeOf(const TPictureInfo& info, bool mayFallBack);

// Passing false stops the mutual calls after one hop: SrcPicTypeOf(true) may call
// ThumbTypeOf(false), which reads only ThumbType and ThumbUrl but may store ThumbType as a side
// effect.
std::string SrcPicTypeOf(const TPictureInfo& info, bool mayFallBack) {
    return LazyType(info.SrcPicType, info.SrcPicUrl, ThumbTypeOf, info, mayFallBack);
}

std::string ThumbTypeOf(const TPictureInfo& info, bool mayFallBack) {
    return LazyType(info.ThumbType, info.ThumbUrl, SrcPicTypeOf, info, mayFallBack);
}

// A value of 0 or less is unknown and passes, and a limit of 0 or less is off; for example, value
// 500 with min 800 and max 0 gives true.
bool IsOutside(int value, int min, int max) {
    return value > 0 && ((min > 0 && value < min) || (max > 0 && value > max));
}

// Creates the first free numbered name in folder and returns it; O_EXCL makes the test and
// the creation one step, so two workers never take the same name.
std::string ReserveFileName(const std::string& folder, const std::string& safeName) {
    for (int n = 0; n < MaxNameAttempts; ++n) {
        std::string name = NumberedFileName(safeName, n);
        std::string path = folder + name;
        // O_NOFOLLOW refuses a symbolic link at the name, and mode 0644 is further reduced by the
        // process umask.
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        // Any error other than a taken name, such as a missing folder or no permission, stops the
        // search at once instead of trying more numbers.
        if (errno != EEXIST)
            throw EFileError("cannot create " + path + ": " + std::strerror(errno));
    }
    throw EFileError("no free file name for " + safeName + " in " + folder);
}
} // namespace

// Delegates to assignment because the locked texts and the atomic cannot be copied; the new record
// keeps its own default-constructed NameMutex_.
TPictureInfo::TPictureInfo(const TPictureInfo& other) {
    *this = other;
}

// Fields are copied one by one, the locked texts through Get under the source's locks and the
// atomic through load; NameMutex_ is never copied.
TPictureInfo& TPictureInfo::operator=(const TPictureInfo& other) {
    if (this == &other)
        return *this;
    SrcPicType = other.SrcPicType.Get();
    PicName = other.PicName;
    ThumbType = other.ThumbType.Get();
    PictureId = other.PictureId;
    SearchId = other.SearchId;
    SrcPicUrl = other.SrcPicUrl;
    SrcPicReferUrl = other.SrcPicReferUrl;
    SrcPicHeight = other.SrcPicHeight;
    SrcPicWidth = other.SrcPicWidth;
    SrcPicSize = other.SrcPicSize;
    SrcPicDownloadDate = other.SrcPicDownloadDate;
    SrcPicCreationDate = other.SrcPicCreationDate;
    SrcPicBPP = other.SrcPicBPP;
    IsSrcPicDownloading = other.IsSrcPicDownloading.load();
    ThumbUrl = other.ThumbUrl;
    ThumbDownloadDate = other.ThumbDownloadDate;
    SaveAs = other.SaveAs.Get();
    Provenance = other.Provenance;
    SrcPicSha256 = other.SrcPicSha256;
    DuplicateOf = other.DuplicateOf;
    Machine = other.Machine.Get();
    StorageDir = other.StorageDir.Get();
    return *this;
}

std::string TPictureInfo::GetSrcPicType() const {
    return SrcPicTypeOf(*this, true);
}

std::string TPictureInfo::GetThumbType() const {
    return ThumbTypeOf(*this, true);
}

// ThumbUrl is used only when SrcPicUrl is empty; decoding twice turns "%2520" into "%20" and then
// into a space.
std::string TPictureInfo::GetPicName() const {
    if (!PicName.empty())
        return PicName;
    const std::string& url = SrcPicUrl.empty() ? ThumbUrl : SrcPicUrl;
    return UrlDecode(UrlDecode(TextAfterLast(url, "/")));
}

// The two type getters are called for their side effect of storing the types they find.
void TPictureInfo::SettleStoredValues() {
    GetSrcPicType();
    GetThumbType();
    try {
        PicName = GetPicName();
    } catch (const EUrlDecodeError&) {
        // Left empty: a download still derives (and fails to derive) the name itself, and
        // the store keeps the address's last part as it stands.
    }
}

std::string TPictureInfo::FileTypeFromUrl(const std::string& url) {
    if (url.empty())
        return "";
    // An address with no dot yields the whole address here, which fails the match below and gives
    // empty text.
    std::string ext = TextAfterLast(url, ".");
    ext = UpperCase(ext.substr(0, ext.find('?')));
    if (ext == "JPEG")
        ext = "JPG";
    return ext == "PNG" || ext == "JPG" || ext == "GIF" ? ext : "";
}

std::string TPictureInfo::SizeText(const std::string& text) const {
    return SrcPicSize > 0 ? std::to_string(SrcPicSize) + " KB" : text;
}

// Example: 800 by 600 at 24 bits gives text + "800x600x24b JPG"; no dimensions but 8 bits gives
// text + "8b JPG".
std::string TPictureInfo::InfoText(const std::string& text) const {
    bool hasDims = SrcPicWidth > 0 && SrcPicHeight > 0;
    if (!hasDims && SrcPicBPP <= 0)
        return text;
    std::string depth = std::to_string(SrcPicBPP) + "b";
    std::string description;
    if (hasDims) {
        description = std::to_string(SrcPicWidth) + "x" + std::to_string(SrcPicHeight);
        if (SrcPicBPP > 0)
            description += "x" + depth;
    } else {
        description = depth;
    }
    return text + description + " " + GetSrcPicType();
}

namespace {
// A catalog file has no other machine: a name that differs is this machine's old one (the
// file was carried over).
bool OfAnotherMachine(const std::string& machine) {
    return !machine.empty() && machine != MachineName() && CurrentCatalog().IsServer();
}
} // namespace

// Example: Machine "b" in a server catalog with StorageDir "/mnt/pics" gives "/mnt/pics/"; an
// empty StorageDir falls back to this machine's folder even for another machine.
std::string TPictureInfo::StorageRoot() const {
    std::string folder = StorageDir.Get();
    if (folder.empty() || !OfAnotherMachine(Machine.Get()))
        return GetStorageDir();
    return folder.back() == '/' ? folder : folder + "/";
}

bool TPictureInfo::FilesElsewhere() const {
    if (!OfAnotherMachine(Machine.Get()))
        return false;
    std::error_code error;
    // The error_code overload keeps is_directory from throwing, and any error counts as no folder,
    // so the files count as elsewhere.
    return !std::filesystem::is_directory(StorageRoot() + std::to_string(SearchId), error);
}

void TPictureInfo::AdoptHere() {
    Machine = MachineName();
    StorageDir = GetStorageDir();
}

// Example: SearchId 7, PictureId 42 and thumbnail type "JPG" give root + "7/thumbnails/42.JPG".
std::string TPictureInfo::ThumbPath() const {
    return StorageRoot() + std::to_string(SearchId) + "/thumbnails/" + std::to_string(PictureId) +
           "." + GetThumbType();
}

std::string TPictureInfo::SrcPicPath() const {
    return StorageRoot() + std::to_string(SearchId) + "/" + SaveAs.Get();
}

std::string TPictureInfo::MakeSrcPicPath(const TSearchInfo& search) {
    std::lock_guard lock(NameMutex_);
    // Always this machine's storage folder, not StorageRoot, because a download writes here.
    std::string folder = GetStorageDir() + std::to_string(search.SearchId) + "/";
    // The check and the assignment both run under NameMutex_, so two callers on one record cannot
    // reserve two names.
    if (SaveAs.Empty()) {
        std::string uniqueName = std::to_string(PictureId) + "." + GetSrcPicType();
        if (search.PicNamePattern == PicNameUnique) {
            SaveAs = uniqueName;
        } else if (search.PicNamePattern == PicNameFromUrl) {
            // OwnFileName may throw EUrlDecodeError before any file is created.
            SaveAs = ReserveFileName(folder, OwnFileName());
        }
    }
    return folder + SaveAs.Get();
}

std::string TPictureInfo::RetypeSrcPic(const TSearchInfo& search, const std::string& type) {
    std::lock_guard lock(NameMutex_);
    std::string folder = GetStorageDir() + std::to_string(search.SearchId) + "/";
    const std::string name = SaveAs.Get();
    // The old type comes from SaveAs's own extension, so a name without a picture extension is
    // never renamed.
    const std::string oldType = FileTypeFromUrl(name);
    SrcPicType = type;
    // SrcPicType already holds the new type when the name is kept unchanged.
    if (name.empty() || oldType.empty() || oldType == type)
        return folder + name;
    // A name equal to PictureId + "." + old type is renamed without reservation; for example,
    // "42.PNG" retyped to "JPG" becomes "42.JPG".
    if (name == std::to_string(PictureId) + "." + oldType) {
        SaveAs = std::to_string(PictureId) + "." + type;
    } else {
        // Any type other than "JPG" or "PNG" gets "gif".
        std::string extension = type == "JPG" ? "jpg" : type == "PNG" ? "png" : "gif";
        // rfind finds a dot because a non-empty oldType came from a dotted name; for example,
        // "cat.png" becomes "cat.jpg", numbered if that name is taken.
        std::string renamed = name.substr(0, name.rfind('.') + 1) + extension;
        // The new name is reserved before the old reservation is removed.
        SaveAs = ReserveFileName(folder, renamed);
        // The old name was held by an empty file of ours; a file with bytes is someone's.
        struct stat info {};
        if (::stat((folder + name).c_str(), &info) == 0 && info.st_size == 0)
            ::unlink((folder + name).c_str());
    }
    return folder + SaveAs.Get();
}

std::string TPictureInfo::OwnFileName() const {
    std::string type = GetSrcPicType();
    std::string id = std::to_string(PictureId);
    // The fallback is, for example, "42.JPG", or "42" when the type is unknown.
    return SafePicFileName(GetPicName(), type.empty() ? id : id + "." + type);
}

bool TPictureInfo::IsAccepted(const TFilter* filter) const {
    if (!filter)
        return true;
    if (IsOutside(SrcPicWidth, filter->MinWidth, filter->MaxWidth) ||
        IsOutside(SrcPicHeight, filter->MinHeight, filter->MaxHeight) ||
        IsOutside(SrcPicSize, filter->MinFileSize, filter->MaxFileSize))
        return false;
    // An empty type passes all three type switches.
    std::string type = GetSrcPicType();
    if ((type == "GIF" && !filter->IsGetGif) || (type == "PNG" && !filter->IsGetPng) ||
        (type == "JPG" && !filter->IsGetJpg))
        return false;
    if (SrcPicUrl.empty() || filter->Postfixs.empty())
        return true;
    std::string generic = UpperCase(GenericDomainOf(SrcPicUrl));
    std::string country = UpperCase(CountryCodeOf(SrcPicUrl));
    for (const std::string& postfix : filter->Postfixs) {
        if (postfix == generic || postfix == country)
            return true;
    }
    return false;
}
