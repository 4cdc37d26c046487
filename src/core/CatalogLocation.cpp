/*
 * Turns a catalog description into a TCatalogLocation, either from command-line text or from
 * Kestra.ini's options, and keeps the location the whole process uses. ParseCatalogAddress splits
 * an address into authority, database and query. It then passes the pieces to PercentDecoded,
 * ReadHostPort and ReadParameters, which fill the location and write a plain-words reason into
 * problem. The first failure ends parsing with nullopt. The current catalog is copied in and out
 * under CatalogMutex, so a reader never sees a half-written location.
 */
#include "core/CatalogLocation.h"

#include "core/IniOption.h"

#include <array>
#include <cctype>
#include <charconv>
#include <mutex>

namespace {
constexpr std::array<const char*, 6> SslModes = {"disable", "allow",     "prefer",
                                                 "require", "verify-ca", "verify-full"};

std::mutex CatalogMutex;
TCatalogLocation Catalog;

// Undoes %XX escapes of an address part; false when one is malformed.
bool PercentDecoded(const std::string& text, std::string& decoded) {
    // Each "%" must be followed by two hex digits: "a%41b" gives "aAb", while "a%4" fails.
    decoded.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        int value = 0;
        if (i + 2 >= text.size())
            return false;
        auto [end, error] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        if (error != std::errc() || end != text.data() + i + 3)
            return false;
        decoded += static_cast<char>(value);
        // Skips the two digits just decoded.
        i += 2;
    }
    return true;
}

// Reads "name=value&..." after the "?" of an address into the location.
bool ReadParameters(const std::string& query, TCatalogLocation& location, std::string& problem) {
    size_t start = 0;
    while (start < query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        const size_t equals = pair.find('=');
        const std::string name = pair.substr(0, equals);
        // A pair without "=" has an empty value, so a bare "sslmode" fails the TLS-mode check.
        const std::string value = equals == std::string::npos ? "" : pair.substr(equals + 1);
        if (name == "sslmode") {
            if (!IsSslMode(value)) {
                problem = "\"" + value +
                          "\" is no TLS mode (sslmode): use disable, allow, "
                          "prefer, require, verify-ca or verify-full.";
                return false;
            }
            // When a name appears twice, the later value wins.
            location.SslMode = value;
        } else if (name == "password") {
            problem = "A catalog address never holds a password: give it in PGPASSWORD or in "
                      "the password file ~/.pgpass.";
            return false;
        } else if (name == "user") {
            location.User = value;
        } else if (!name.empty()) {
            problem = "The catalog address has a setting Kestra does not know: " + name + ".";
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Reads "host:port" or "[v6]:port" into the location.
bool ReadHostPort(const std::string& text, TCatalogLocation& location, std::string& problem) {
    std::string host = text, port;
    // A bracketed host keeps its inner colons, so "[::1]:5433" gives host "::1" and port 5433.
    // Text after "]" that does not start with ":" is ignored.
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos) {
            problem = "The catalog address has an unclosed \"[\" in its host.";
            return false;
        }
        host = text.substr(1, close - 1);
        if (close + 1 < text.size() && text[close + 1] == ':')
            port = text.substr(close + 2);
    } else if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    location.Host = host.empty() ? "localhost" : host;
    if (port.empty())
        return true;
    int value = 0;
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The end check refuses trailing text such as "5432x". The range check refuses 0.
    if (error != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
        problem = "The catalog address's port \"" + port + "\" is no number from 1 to 65535.";
        return false;
    }
    location.Port = value;
    return true;
}
} // namespace

bool IsSslMode(const std::string& mode) {
    for (const char* known : SslModes)
        if (mode == known)
            return true;
    return false;
}

std::string TCatalogLocation::Describe() const {
    if (!IsServer())
        return File;
    return "postgresql://" + (User.empty() ? "" : User + "@") + Host + ":" + std::to_string(Port) +
           "/" + Database + "?sslmode=" + SslMode;
}

std::optional<TCatalogLocation> ParseCatalogAddress(const std::string& text, std::string& problem) {
    TCatalogLocation location;
    std::string rest;
    for (const char* scheme : {"postgresql://", "postgres://"})
        if (text.rfind(scheme, 0) == 0)
            rest = text.substr(std::char_traits<char>::length(scheme));
    // Text with no recognised scheme and no "://" is taken as a SQLite file path as it stands.
    if (rest.empty() && text.find("://") == std::string::npos) {
        if (text.empty()) {
            problem = "No catalog was named.";
            return std::nullopt;
        }
        location.File = text;
        return location;
    }
    if (rest.empty()) {
        problem = "\"" + text + "\" is neither a file nor a postgresql:// address.";
        return std::nullopt;
    }
    location.Kind = TCatalogKind::PostgreSQL;
    // The query is cut off first, so a "?" never ends up in the database name.
    const size_t question = rest.find('?');
    const std::string query = question == std::string::npos ? "" : rest.substr(question + 1);
    rest = rest.substr(0, question);
    const size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    const std::string database = slash == std::string::npos ? "" : rest.substr(slash + 1);
    // Only the user part before the last "@" is read: "kestra@dbhost:5433/pics" gives user
    // "kestra" and authority "dbhost:5433".
    if (const size_t at = authority.rfind('@'); at != std::string::npos) {
        const std::string user = authority.substr(0, at);
        // "user:secret@host" is refused: a colon in the user part can only be a password.
        if (user.find(':') != std::string::npos) {
            problem = "A catalog address never holds a password: give it in PGPASSWORD or in "
                      "the password file ~/.pgpass.";
            return std::nullopt;
        }
        if (!PercentDecoded(user, location.User)) {
            problem = "The catalog address's user name has a broken %-escape.";
            return std::nullopt;
        }
        authority = authority.substr(at + 1);
    }
    // Parameters are read after the authority, so a "user=" in the query replaces a user named
    // before "@".
    if (!ReadHostPort(authority, location, problem) || !ReadParameters(query, location, problem))
        return std::nullopt;
    if (!PercentDecoded(database, location.Database) || location.Database.empty()) {
        problem = "The catalog address names no database: postgresql://user@host:port/database.";
        return std::nullopt;
    }
    return location;
}

TCatalogLocation CatalogInOptions(const TIniOptions& options) {
    TCatalogLocation location;
    // The kind is compared in lower case, so "PostgreSQL" and "postgresql" both select the server.
    std::string kind = options.CatalogKind.Get();
    for (char& c : kind)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (kind != "postgresql")
        return location;
    location.Kind = TCatalogKind::PostgreSQL;
    location.Host = options.CatalogHost.Empty() ? "localhost" : options.CatalogHost.Get();
    location.Port = options.CatalogPort;
    location.Database = options.CatalogDatabase.Empty() ? "kestra" : options.CatalogDatabase.Get();
    location.User = options.CatalogUser.Get();
    const std::string mode = options.CatalogSslMode.Get();
    location.SslMode = IsSslMode(mode) ? mode : "prefer";
    return location;
}

// Returns a copy, so later changes through SetCurrentCatalog do not alter a location already
// handed out.
TCatalogLocation CurrentCatalog() {
    std::lock_guard lock(CatalogMutex);
    return Catalog;
}

void SetCurrentCatalog(const TCatalogLocation& location) {
    std::lock_guard lock(CatalogMutex);
    Catalog = location;
}
