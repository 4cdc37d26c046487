/*
 * Maps each field of the options record to its section, key, default and range through one table,
 * and loads or saves the whole record by walking that table in order. Each row's variant holds a
 * member pointer to an atomic int, an atomic bool or a locked text, and both loops pick the read
 * or write call by which of these it holds. Integers are read through HeldInteger, which keeps
 * them inside the row's Low..High; booleans and texts go straight to TIniFile. Saving wraps every
 * write in BeginUpdate and EndUpdate, so the file reaches the disk once.
 */
#include "core/IniOption.h"

#include "core/Errors.h"
#include "core/IniFile.h"

#include <algorithm>
#include <variant>

namespace {
using IntField = std::atomic<int> TIniOptions::*;
using BoolField = std::atomic<bool> TIniOptions::*;
using TextField = TSyncText TIniOptions::*;

// One row: where a field lies in the file and what replaces a missing or unreadable value.
// IntDefault serves booleans too (non-zero is true); TextDefault is read only for text fields.
struct KeyDef {
    const char* Section;
    const char* Key;
    // The alternative is chosen by the member pointer's type, so &TIniOptions::PicTimeout becomes
    // an IntField and &TIniOptions::Toolbar a BoolField without any tag in the row.
    std::variant<IntField, BoolField, TextField> Field;
    int IntDefault;
    const char* TextDefault;
    // Numbers: the range the value is held to.
    int Low = 0;
    // Rows that give no range keep 0..0; in this table those are only the boolean and text rows,
    // which never read Low or High.
    int High = 0;
};

// Every key in the order in which the file is written.
const KeyDef Keys[] = {
    {"DL", "IntervalPerPicDownload", &TIniOptions::IntervalPerPicDownload, 2, nullptr, 0, 99},
    {"DL", "PicTimeout", &TIniOptions::PicTimeout, 120, nullptr, 1, 999},
    {"DL", "PicRetryCount", &TIniOptions::PicRetryCount, 2, nullptr, 0, 99},
    {"DL", "PicBufferSize", &TIniOptions::PicBufferSize, 10, nullptr, 0, 999},
    {"DL", "MaxThreadCount", &TIniOptions::MaxThreadCount, 10, nullptr, 1, 99},
    {"DL", "UserAgent", &TIniOptions::UserAgent, 0, DefaultUserAgent},
    {"DL", "ShowNewestPic", &TIniOptions::ShowNewestPic, 1, nullptr},
    {"DL", "SpeedLimit", &TIniOptions::SpeedLimit, 2, nullptr, 0, MaxSpeedKb},
    {"DL", "ConnectSpeed", &TIniOptions::ConnectSpeed, 20, nullptr, 0, MaxSpeedKb},
    {"View", "ThumbWidth", &TIniOptions::ThumbWidth, 72, nullptr, 1, MaxThumbWidth},
    {"View", "ThumbHeight", &TIniOptions::ThumbHeight, 48, nullptr, 1, MaxThumbHeight},
    {"View", "ShowHintOnThumb", &TIniOptions::ShowHintOnThumb, 1, nullptr},
    {"View", "ShowHintOnDemo", &TIniOptions::ShowHintOnDemo, 1, nullptr},
    {"View", "Toolbar", &TIniOptions::Toolbar, 1, nullptr},
    {"View", "StatusBar", &TIniOptions::StatusBar, 1, nullptr},
    {"View", "Detail", &TIniOptions::Detail, 0, nullptr},
    {"View", "PicPerPage", &TIniOptions::PicPerPage, 20, nullptr, 1, MaxPicPerPage},
    {"View", "IntervalSlideShow", &TIniOptions::IntervalSlideShow, 5, nullptr, 1, 100},
    {"Search", "Count", &TIniOptions::Count, 51, nullptr, 0, MaxSearchCount},
    {"Search", "UseGoogle", &TIniOptions::UseGoogle, 1, nullptr},
    {"Search", "UsePicSearch", &TIniOptions::UsePicSearch, 1, nullptr},
    {"Search", "UseDitto", &TIniOptions::UseDitto, 1, nullptr},
    {"Search", "UseYahoo", &TIniOptions::UseYahoo, 1, nullptr},
    {"Search", "UseClipart", &TIniOptions::UseClipart, 1, nullptr},
    {"Search", "KeepEveryResult", &TIniOptions::KeepEveryResult, 0, nullptr},
    {"Proxy", "Use", &TIniOptions::Use, 0, nullptr},
    {"Proxy", "Host", &TIniOptions::Host, 0, DefaultProxyHost},
    {"Proxy", "Port", &TIniOptions::Port, 80, nullptr, 0, 65535},
    {"Proxy", "User", &TIniOptions::User, 0, "a"},
    {"Proxy", "Password", &TIniOptions::Password, 0, DefaultProxyPassword},
    {"Defualt", "KeepTime", &TIniOptions::KeepTime, 0, nullptr},
    {"Defualt", "KeepStructure", &TIniOptions::KeepStructure, 0, nullptr},
    {"Defualt", "Mature", &TIniOptions::Mature, 2, nullptr, 0, 2},
    {"Defualt", "FilterId", &TIniOptions::FilterId, 2, nullptr, 0, MaxOptionId},
    {"Defualt", "PicNamePattern", &TIniOptions::PicNamePattern, 0, "sssss"},
    {"Defualt", "Filter", &TIniOptions::Filter, 5, nullptr, 0, MaxOptionId},
    {"Storage", "Dir", &TIniOptions::Dir, 0, ""},
    {"Sort", "ByName", &TIniOptions::ByName, 1, nullptr},
    {"Sort", "BySize", &TIniOptions::BySize, 0, nullptr},
    {"Sort", "ByType", &TIniOptions::ByType, 0, nullptr},
    {"Sort", "ByCreateDate", &TIniOptions::ByCreateDate, 0, nullptr},
    {"Sort", "ByDownloadDate", &TIniOptions::ByDownloadDate, 0, nullptr},
    {"Sort", "ByReferUrl", &TIniOptions::ByReferUrl, 0, nullptr},
    {"Sort", "ByReferrer", &TIniOptions::ByReferrer, 0, nullptr},
    {"Sort", "ByWidth", &TIniOptions::ByWidth, 0, nullptr},
    {"Sort", "ByHeight", &TIniOptions::ByHeight, 0, nullptr},
    {"Sort", "ByWidthHeight", &TIniOptions::ByWidthHeight, 0, nullptr},
    {"Sort", "ByBPP", &TIniOptions::ByBPP, 0, nullptr},
    {"Sort", "ByRelative", &TIniOptions::ByRelative, 0, nullptr},
    {"Sort", "ByPicUrl", &TIniOptions::ByPicUrl, 0, nullptr},
    {"Sort", "Asc", &TIniOptions::Asc, 1, nullptr},
    {"pos", "SearchkeywordWidth", &TIniOptions::SearchkeywordWidth, 100, nullptr, 0,
     MaxColumnWidth},
    {"pos", "SearchNameWidth", &TIniOptions::SearchNameWidth, 100, nullptr, 0, MaxColumnWidth},
    {"pos", "SearchWidth", &TIniOptions::SearchWidth, 100, nullptr, 0, MaxColumnWidth},
    {"Network", "CAFile", &TIniOptions::CAFile, 0, ""},
    {"Network", "Contact", &TIniOptions::Contact, 0, ""},
    {"Catalog", "Kind", &TIniOptions::CatalogKind, 0, "sqlite"},
    {"Catalog", "Host", &TIniOptions::CatalogHost, 0, "localhost"},
    {"Catalog", "Port", &TIniOptions::CatalogPort, 5432, nullptr, 1, 65535},
    {"Catalog", "Database", &TIniOptions::CatalogDatabase, 0, "kestra"},
    {"Catalog", "User", &TIniOptions::CatalogUser, 0, ""},
    {"Catalog", "SslMode", &TIniOptions::CatalogSslMode, 0, "prefer"},
    {"Catalog", "LeaseSeconds", &TIniOptions::CatalogLeaseSeconds, DefaultLeaseSeconds, nullptr,
     MinLeaseSeconds, MaxLeaseSeconds},
};
// True for a sign and digits alone: a number, even one too long for an int.
bool IsWholeNumber(const std::string& text) {
    // Index of the first digit: 1 past a leading sign, else 0. Examples: "+12" gives 1; "-" gives
    // 1, and 1 < 1 fails, so a lone sign is no number; "" gives 0 and fails the same way.
    size_t digits = text.empty() || (text[0] != '+' && text[0] != '-') ? 0 : 1;
    // At least one digit and nothing but digits after the sign, so "12a" is false while
    // "99999999999" is true.
    return digits < text.size() &&
           text.find_first_not_of("0123456789", digits) == std::string::npos;
}

// The key's value held to its range; the default when it is missing or not a number. A
// value is used wherever the program reads the option (sizes, time-outs, arithmetic), so
// one from a hand-edited file must never lie beyond what the Options dialog allows.
int HeldInteger(const TIniFile& ini, const KeyDef& def) {
    // A missing key reads as "", which IsWholeNumber rejects, so it ends at IntDefault.
    const std::string text = ini.ReadString(def.Section, def.Key, "");
    int value = def.IntDefault;
    // ParseInteger fails both for junk and for a number too big for an int; IsWholeNumber tells
    // the two apart.
    if (!TIniFile::ParseInteger(text, value)) {
        if (!IsWholeNumber(text))
            return def.IntDefault;
        // The text is all digits yet did not parse, so it overflowed: a negative one goes to Low,
        // any other to High. For PicTimeout (1..999), "99999999999" reads 999 and "-99999999999"
        // reads 1.
        value = text[0] == '-' ? def.Low : def.High;
    }
    // Values that parsed are clamped too: PicTimeout "0" reads 1 and "5000" reads 999.
    return std::clamp(value, def.Low, def.High);
}
} // namespace

// Fields are stored one at a time, so a worker reading while this runs can see some options
// already loaded and others not yet.
void TIniOptions::LoadFromIni(const TIniFile* ini) {
    if (!ini)
        return;
    for (const KeyDef& def : Keys) {
        // *f is the member pointer; this->*(*f) is the atomic it names, and assigning an int to it
        // is an atomic store.
        if (auto* f = std::get_if<IntField>(&def.Field))
            (this->**f) = HeldInteger(*ini, def);
        else if (auto* b = std::get_if<BoolField>(&def.Field))
            (this->**b) = ini->ReadBool(def.Section, def.Key, def.IntDefault != 0);
        else if (auto* t = std::get_if<TextField>(&def.Field))
            (this->**t) = ini->ReadString(def.Section, def.Key, def.TextDefault);
    }
}

void TIniOptions::SaveToIni(TIniFile* ini) const {
    if (!ini)
        return;
    // While the update depth is raised, each Write below changes only the in-memory lines; the one
    // disk write happens at EndUpdate.
    ini->BeginUpdate();
    // Missing sections and keys are created in the order first written, so this table's order
    // fixes a new file's layout: DL first, Catalog last.
    for (const KeyDef& def : Keys) {
        bool written = true;
        if (auto* f = std::get_if<IntField>(&def.Field))
            written = ini->WriteInteger(def.Section, def.Key, (this->**f).load());
        else if (auto* b = std::get_if<BoolField>(&def.Field))
            written = ini->WriteBool(def.Section, def.Key, (this->**b).load());
        else if (auto* t = std::get_if<TextField>(&def.Field))
            written = ini->WriteString(def.Section, def.Key, (this->**t).Get());
        // A failed row stops the loop at once; later rows are not written.
        if (!written) {
            // Closes the update opened above before throwing, so the TIniFile is not left holding
            // later writes in memory; its result is ignored because the throw already reports the
            // failure.
            ini->EndUpdate();
            throw EIniWriteError("Unable to write to " + ini->FileName());
        }
    }
    // Every in-memory write may succeed and this single write to disk still fail; that case throws
    // the same error.
    if (!ini->EndUpdate())
        throw EIniWriteError("Unable to write to " + ini->FileName());
}
