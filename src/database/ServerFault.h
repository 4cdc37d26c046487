#pragma once
// Why a catalog server could not be used, read from what libpq said, and the same in plain
// words for the user: the start-up's refusal, the Catalog page's "Test".
#include "core/CatalogLocation.h"

#include <string>

enum class TServerFault {
    None,           // the server let us in
    NoDriver,       // Qt's PostgreSQL driver is not installed here
    NoSuchHost,     // the host name is not known
    Refused,        // nothing listens on that host and port
    NoAnswer,       // the server did not answer in time
    PasswordNeeded, // it wants a password that neither Kestra nor libpq's sources gave
    PasswordWrong,  // the password given was refused
    NoSuchDatabase, // the server has no database of that name
    NoSuchUser,     // the server knows no such user (role)
    TlsRefused,     // the TLS mode asked for could not be had
    NotLetIn,       // the server's pg_hba.conf does not let this machine or user in
    Other           // anything else: the server's own words are shown
};

// The fault a connection's error text tells of.
TServerFault ServerFaultOf(const std::string& error);

// True for the faults a password typed by the user may mend.
inline bool IsPasswordFault(TServerFault fault) {
    return fault == TServerFault::PasswordNeeded || fault == TServerFault::PasswordWrong;
}

// The fault in plain words, naming the server and what to do; the server's own words
// follow. passwordTyped: the password was one the user typed (not one of libpq's sources).
std::string ServerFaultText(TServerFault fault, const TCatalogLocation& location,
                            const std::string& error, bool passwordTyped);
