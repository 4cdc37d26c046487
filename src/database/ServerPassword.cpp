/*
 * Keeps the typed passwords in one process-wide map keyed by host, port and user, guarded by a
 * single mutex so that any thread may remember, look up or clear them. The database is not part of
 * the key.
 */
#include "database/ServerPassword.h"

#include <map>
#include <mutex>

namespace {
std::mutex PasswordMutex;
std::map<std::string, std::string>& Passwords() {
    static std::map<std::string, std::string> passwords;
    return passwords;
}

// Newline-separated, so "catalog", 5432 and "kestra" give "catalog\n5432\nkestra".
std::string KeyOf(const TCatalogLocation& location) {
    return location.Host + "\n" + std::to_string(location.Port) + "\n" + location.User;
}
} // namespace

void RememberServerPassword(const TCatalogLocation& location, const std::string& password) {
    std::lock_guard lock(PasswordMutex);
    Passwords()[KeyOf(location)] = password;
}

std::optional<std::string> HeldServerPassword(const TCatalogLocation& location) {
    std::lock_guard lock(PasswordMutex);
    const auto found = Passwords().find(KeyOf(location));
    if (found == Passwords().end())
        return std::nullopt;
    return found->second;
}

void ForgetServerPasswords() {
    std::lock_guard lock(PasswordMutex);
    Passwords().clear();
}
