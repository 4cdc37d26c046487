#pragma once
// The options record: one field per key of Kestra.ini. Only the window thread writes the
// fields; worker threads read them while they run. Numbers are atomics, texts are locked.
#include "core/SyncText.h"

#include <atomic>
#include <string>

class TIniFile;

// The upper ends of the ranges that numeric options are held to when read (the Options
// dialog allows the same); IniOption.cpp holds the whole table.
inline constexpr int MaxThumbWidth = 80;
inline constexpr int MaxThumbHeight = 60;
inline constexpr int MaxPicPerPage = 30;
inline constexpr int MaxSpeedKb = 99999;         // five digits, as the dialog takes them
inline constexpr int MaxSearchCount = 999999999; // the number of the next "New Search N"
inline constexpr int MaxColumnWidth = 10000;     // pixels
inline constexpr int MaxOptionId = 2147483647;   // a filter's identifier
inline constexpr int MinLeaseSeconds = 10;
inline constexpr int MaxLeaseSeconds = 3600;
inline constexpr int DefaultLeaseSeconds = 120;

class TIniOptions {
public:
    // Section DL
    std::atomic<int> IntervalPerPicDownload{0};
    std::atomic<int> PicTimeout{0};
    std::atomic<int> PicRetryCount{0};
    std::atomic<int> PicBufferSize{0};
    std::atomic<int> MaxThreadCount{0};
    TSyncText UserAgent;
    std::atomic<bool> ShowNewestPic{false};
    std::atomic<int> SpeedLimit{0};
    std::atomic<int> ConnectSpeed{0};
    // Section View
    std::atomic<int> ThumbWidth{0};
    std::atomic<int> ThumbHeight{0};
    std::atomic<bool> ShowHintOnThumb{false};
    std::atomic<bool> ShowHintOnDemo{false};
    std::atomic<bool> Toolbar{false};
    std::atomic<bool> StatusBar{false};
    std::atomic<bool> Detail{false};
    std::atomic<int> PicPerPage{0};
    std::atomic<int> IntervalSlideShow{0};
    // Section Search
    std::atomic<int> Count{0};
    std::atomic<bool> UseGoogle{false};
    std::atomic<bool> UsePicSearch{false};
    std::atomic<bool> UseDitto{false};
    std::atomic<bool> UseYahoo{false};
    std::atomic<bool> UseClipart{false};
    // Every result is stored, even when its search holds its address or its content.
    std::atomic<bool> KeepEveryResult{false};
    // Section Proxy
    std::atomic<bool> Use{false};
    TSyncText Host;
    std::atomic<int> Port{0};
    TSyncText User;
    TSyncText Password;
    // Section Defualt (spelled so in the file): what a new search starts with
    std::atomic<bool> KeepTime{false};
    std::atomic<bool> KeepStructure{false};
    std::atomic<int> Mature{0};
    std::atomic<int> FilterId{0};
    TSyncText PicNamePattern;
    std::atomic<int> Filter{0};
    // Section Storage
    TSyncText Dir;
    // Section Sort
    std::atomic<bool> ByName{false};
    std::atomic<bool> BySize{false};
    std::atomic<bool> ByType{false};
    std::atomic<bool> ByCreateDate{false};
    std::atomic<bool> ByDownloadDate{false};
    std::atomic<bool> ByReferUrl{false};
    std::atomic<bool> ByReferrer{false};
    std::atomic<bool> ByWidth{false};
    std::atomic<bool> ByHeight{false};
    std::atomic<bool> ByWidthHeight{false};
    std::atomic<bool> ByBPP{false};
    std::atomic<bool> ByRelative{false};
    std::atomic<bool> ByPicUrl{false};
    std::atomic<bool> Asc{false};
    // Section pos (kept in the file only)
    std::atomic<int> SearchkeywordWidth{0};
    std::atomic<int> SearchNameWidth{0};
    std::atomic<int> SearchWidth{0};
    // Section Network: a file of PEM certificates trusted for https besides the system's
    // (empty: the system's only)
    TSyncText CAFile;
    // The user's contact address, put into the headers of the engines whose servers ask
    // every client for one ("{contact}" in a definition's headers); empty: none given
    TSyncText Contact;
    // Section Catalog: where the catalog lies (CatalogLocation.h). Kind "sqlite" (this
    // computer's Kestra.mdb, the default) or "postgresql" with the server's Host, Port,
    // Database, User and SslMode. Never a password: libpq reads PGPASSWORD or ~/.pgpass.
    TSyncText CatalogKind;
    TSyncText CatalogHost;
    std::atomic<int> CatalogPort{0};
    TSyncText CatalogDatabase;
    TSyncText CatalogUser;
    TSyncText CatalogSslMode;
    // Seconds a search's lease in a shared catalog lasts without being renewed: after a
    // machine running the search died or lost the network, another machine may start the
    // search once this time has passed (SearchLeases.h).
    std::atomic<int> CatalogLeaseSeconds{0};

    // Reads every key in table order, applying the defaults. A number is held to its key's
    // range (a value past an end reads as that end, however many digits it has); what is
    // not a number reads as the default. No file: does nothing.
    void LoadFromIni(const TIniFile* ini);
    // Writes every key in the same order. No file: does nothing. Throws EIniWriteError
    // ("Unable to write to <file>") when the file cannot be written.
    void SaveToIni(TIniFile* ini) const;
};

// Default proxy host and password: placeholders, since the proxy is off by default.
inline constexpr const char* DefaultProxyHost = "127.0.0.1";
inline constexpr const char* DefaultProxyPassword = "a";
inline constexpr const char* DefaultUserAgent = "Mozilla/4.0(compatibleMSIE6.0WindowsNT5.0)";

// The full path of Kestra.ini: beside a portable program, else in the user's configuration
// folder (TDataLocation).
std::string GetIniFileName();
// Opens the options file, writes IniOptions into it and closes it; throws EIniWriteError.
void SaveOptions();
// Opens the options file and reads IniOptions from it (start-up step 2).
void LoadOptions();
