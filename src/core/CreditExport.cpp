/*
 * Writes picture records as CSV, JSON Lines or an HTML credits page through one TCreditExport. The
 * caller calls Begin once, then Add for each record, then End. CSV and JSON rows come from Fields,
 * whose values line up index by index with ColumnNames. HTML goes through WriteCredit, and every
 * text is escaped by Html. Linked turns only http and https addresses into links. In HTML, records
 * of unknown licence are held in Unknown_ until End writes them in their own list.
 */
#include "core/CreditExport.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

namespace {
std::string Lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string CsvField(const std::string& text) {
    // Quotes only when needed: a"b,c becomes "a""b,c", while plain text passes unchanged.
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// A JSON string; bytes above 0x7F are UTF-8 and pass as they are.
std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string Html(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// A link to address with the text, or the text alone without an address. Only web
// addresses become links: a "javascript:" address from an engine must not run on the page.
std::string Linked(const std::string& address, const std::string& text) {
    const std::string scheme = Lower(address.substr(0, address.find(':') + 1));
    if (address.empty() || (scheme != "http:" && scheme != "https:"))
        return Html(text);
    return "<a href=\"" + Html(address) + "\">" + Html(text) + "</a>";
}

// A relative path as a URL path: each byte that is not safe in one is escaped.
std::string PathUrl(const std::string& path) {
    // Escapes every byte that is not a letter, digit or one of "-._~/". For example, "my pic.jpg"
    // gives "my%20pic.jpg", and each byte of a UTF-8 character is escaped on its own. The result
    // is still passed through Html where it is written.
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) || std::string_view("-._~/").find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }
    }
    return out;
}

constexpr const char* PageStyle =
    "body{font-family:sans-serif;max-width:60em;margin:2em auto;padding:0 1em}"
    "li{display:flex;gap:1em;align-items:center;margin:.5em 0;list-style:none}"
    "img{max-width:120px;max-height:90px}.warning{border:2px solid #c60;padding:.5em 1em}";
} // namespace

bool ParseExportFormat(const std::string& text, TExportFormat& format) {
    // On false, format is left unchanged.
    const std::string name = Lower(text);
    if (name == "csv")
        format = TExportFormat::Csv;
    else if (name == "jsonl")
        format = TExportFormat::Jsonl;
    else if (name == "html")
        format = TExportFormat::Html;
    else
        return false;
    return true;
}

TCreditExport::TCreditExport(std::ostream& out, TExportFormat format, std::string baseDir,
                             std::string title)
    : Out_(out), Format_(format), BaseDir_(std::move(baseDir)), Title_(std::move(title)) {}

// The order matters: Fields must return its values in this order, because Add pairs names[i] with
// fields[i].
const std::vector<std::string>& TCreditExport::ColumnNames() {
    static const std::vector<std::string> names = {
        "file",        "source",  "landing",         "engine",      "title",      "creator",
        "creator_url", "license", "license_version", "license_url", "width",      "height",
        "type",        "bytes",   "sha256",          "found",       "downloaded", "duplicate_of"};
    return names;
}

std::string TCreditExport::LicenseText(const TPictureProvenance& provenance) {
    std::string name = provenance.License;
    const std::string& version = provenance.LicenseVersion;
    // "by-sa 4.0" from an engine that joins the code and the version.
    if (!version.empty() && name.size() > version.size() &&
        name.compare(name.size() - version.size(), version.size(), version) == 0)
        name = name.substr(0, name.size() - version.size() - 1);
    static const char* const codes[] = {"by", "by-sa", "by-nd", "by-nc", "by-nc-sa", "by-nc-nd"};
    const std::string code = Lower(name);
    if (std::find(std::begin(codes), std::end(codes), code) != std::end(codes)) {
        name = "CC " + code;
        for (char& c : name)
            c = char(std::toupper(static_cast<unsigned char>(c)));
    } else if (code == "cc0") {
        name = "CC0";
    } else if (code == "pdm") {
        name = "Public Domain Mark";
    }
    if (!version.empty() && name.find(version) == std::string::npos)
        name += " " + version;
    return name;
}

std::string TCreditExport::Relative(const std::string& path) const {
    if (path.empty())
        return {};
    std::error_code error;
    // An empty result, as when a relative path is measured against the absolute base, falls back
    // to the path as given. For example, base "/home/u/out" and "/home/u/pics/a.jpg" give
    // "../pics/a.jpg".
    const std::filesystem::path relative =
        std::filesystem::path(path).lexically_relative(std::filesystem::absolute(BaseDir_, error));
    return relative.empty() ? path : relative.generic_string();
}

std::vector<std::string> TCreditExport::Fields(const TCreditRecord& record) const {
    const TPictureProvenance& p = record.Provenance;
    return {Relative(record.FilePath),
            record.SourceUrl,
            p.LandingUrl,
            p.Engine,
            p.Title,
            p.Creator,
            p.CreatorUrl,
            p.License,
            p.LicenseVersion,
            p.LicenseUrl,
            std::to_string(record.Width),
            std::to_string(record.Height),
            record.Type,
            std::to_string(record.Bytes),
            record.Sha256,
            DateTimeToIsoUtc(p.FoundDate),
            DateTimeToIsoUtc(record.Downloaded),
            record.DuplicateOf ? std::to_string(record.DuplicateOf) : ""};
}

void TCreditExport::Begin(int unknownLicenses) {
    // JSON Lines has no header, so Begin writes nothing for it.
    if (Format_ == TExportFormat::Csv) {
        std::string line;
        for (const std::string& name : ColumnNames())
            line += (line.empty() ? "" : ",") + name;
        Out_ << line << "\r\n";
    } else if (Format_ == TExportFormat::Html) {
        Out_ << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>"
             << Html(Title_) << "</title>\n<style>" << PageStyle
             << "</style>\n</head>\n<body>\n<h1>" << Html(Title_) << "</h1>\n";
        // The count comes from the caller because Unknown_ is only filled by the Add calls that
        // follow.
        if (unknownLicenses > 0)
            Out_ << "<p class=\"warning\"><strong>Warning:</strong> " << unknownLicenses
                 << (unknownLicenses == 1 ? " picture has" : " pictures have")
                 << " no known licence (listed apart below): do not publish "
                 << (unknownLicenses == 1 ? "it" : "them")
                 << " without finding out the terms from where it came.</p>\n";
        Out_ << "<ul class=\"credits\">\n";
    }
}

void TCreditExport::Add(const TCreditRecord& record) {
    if (Format_ == TExportFormat::Html) {
        // Known licences are written at once, in the order added. Unknown ones wait for End, so
        // they always come last.
        if (record.LicenseUnknown())
            Unknown_.push_back(record);
        else
            WriteCredit(record);
        return;
    }
    const std::vector<std::string> fields = Fields(record);
    const std::vector<std::string>& names = ColumnNames();
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (Format_ == TExportFormat::Csv) {
            line += (i ? "," : "") + CsvField(fields[i]);
            continue;
        }
        // JSON: numbers as numbers, a missing duplicate as null.
        const bool number = names[i] == "width" || names[i] == "height" || names[i] == "bytes" ||
                            names[i] == "duplicate_of";
        const std::string value =
            number ? (fields[i].empty() ? "null" : fields[i]) : JsonString(fields[i]);
        // The first field opens the object with "{"; the closing "}" is added with the line end.
        line += (i ? "," : "{") + JsonString(names[i]) + ":" + value;
    }
    Out_ << line << (Format_ == TExportFormat::Csv ? "\r\n" : "}\n");
}

void TCreditExport::WriteCredit(const TCreditRecord& record) {
    const TPictureProvenance& p = record.Provenance;
    // Falls back to the picture file when there is no thumbnail path. With neither, no image is
    // written.
    const std::string thumb =
        Relative(record.ThumbPath.empty() ? record.FilePath : record.ThumbPath);
    Out_ << "<li>";
    if (!thumb.empty())
        Out_ << "<img src=\"" << Html(PathUrl(thumb)) << "\" alt=\"\"/>";
    Out_ << "<span class=\"credit\">";
    const std::string title = p.Title.empty() ? "Untitled" : p.Title;
    Out_ << "\"" << Linked(p.LandingUrl, title) << "\"";
    if (!p.Creator.empty())
        Out_ << " by " << Linked(p.CreatorUrl, p.Creator);
    if (record.LicenseUnknown()) {
        Out_ << ", licence unknown";
    } else {
        Out_ << " is licensed under " << Linked(p.LicenseUrl, LicenseText(p));
    }
    // The landing page is preferred as the origin; the source address is used only when it is
    // missing. A non-web origin shows as plain text.
    const std::string from = p.LandingUrl.empty() ? record.SourceUrl : p.LandingUrl;
    if (!from.empty())
        Out_ << ", from " << Linked(from, from);
    Out_ << ".</span></li>\n";
}

void TCreditExport::End() {
    if (Format_ != TExportFormat::Html)
        return;
    Out_ << "</ul>\n";
    // Unknown_ is emptied once written, so its records appear only once on the page.
    if (!Unknown_.empty()) {
        Out_ << "<h2>Licence unknown</h2>\n<ul class=\"unknown\">\n";
        for (const TCreditRecord& record : Unknown_)
            WriteCredit(record);
        Out_ << "</ul>\n";
        Unknown_.clear();
    }
    Out_ << "</body>\n</html>\n";
}
