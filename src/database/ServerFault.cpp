/*
 * Classifies the error text from libpq or Qt into a TServerFault by looking for known phrases,
 * then turns a fault into a message for the user. ServerFaultOf tests the phrases in a fixed order
 * and the first one found wins, so the order decides a text that holds several. ServerFaultText
 * gives each fault a sentence naming host:port and what to do. Except for None and NoDriver, that
 * sentence is followed by the server's own words.
 */
#include "database/ServerFault.h"

namespace {
bool Has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

std::string UserName(const TCatalogLocation& location) {
    // An empty user becomes "your login name"; a named one is quoted, as in "kestra".
    return location.User.empty() ? "your login name" : "\"" + location.User + "\"";
}

// What to do about a password that was missing or refused.
std::string PasswordAdvice(bool passwordTyped) {
    // A typed password that was refused only needs typing again; without one, the advice names the
    // places libpq reads a password from.
    if (passwordTyped)
        return "The password typed was refused: try again.";
    return "Kestra never keeps a password in Kestra.ini: type it when Kestra asks, or put it "
           "in the password file ~/.pgpass (a line host:port:database:user:password, the file "
           "readable by you only) or in the environment variable PGPASSWORD.";
}
} // namespace

TServerFault ServerFaultOf(const std::string& error) {
    // An empty text means there was no error, so None is returned.
    if (error.empty())
        return TServerFault::None;
    // Qt's words when the plug-in of the driver is missing.
    if (Has(error, "Driver not loaded"))
        return TServerFault::NoDriver;
    if (Has(error, "could not translate host name"))
        return TServerFault::NoSuchHost;
    if (Has(error, "Connection refused"))
        return TServerFault::Refused;
    if (Has(error, "timeout expired") || Has(error, "timed out"))
        return TServerFault::NoAnswer;
    if (Has(error, "no password supplied"))
        return TServerFault::PasswordNeeded;
    if (Has(error, "password authentication failed"))
        return TServerFault::PasswordWrong;
    // Both phrases are required, since "does not exist" also ends the message for an unknown role.
    if (Has(error, "database \"") && Has(error, "does not exist"))
        return TServerFault::NoSuchDatabase;
    if (Has(error, "role \"") && Has(error, "does not exist"))
        return TServerFault::NoSuchUser;
    // Before TLS: pg_hba.conf's refusal names the encryption the client used.
    if (Has(error, "pg_hba.conf"))
        return TServerFault::NotLetIn;
    if (Has(error, "SSL") || Has(error, "certificate"))
        return TServerFault::TlsRefused;
    // Any non-empty text that matches none of the phrases gives Other.
    return TServerFault::Other;
}

std::string ServerFaultText(TServerFault fault, const TCatalogLocation& location,
                            const std::string& error, bool passwordTyped) {
    // For example, Host "catalog" and Port 5432 give "catalog:5432".
    const std::string server = location.Host + ":" + std::to_string(location.Port);
    // Filled by the cases that break, and then followed by the server's words at the end.
    std::string text;
    switch (fault) {
    case TServerFault::None:
        // Returned at once, since there are no server words to add.
        return "The PostgreSQL server " + server + " answers.";
    // Returned without the server's words: it tells how to install the driver or use the local
    // catalog file.
    case TServerFault::NoDriver:
        return "Kestra cannot use a catalog on a PostgreSQL server on this computer: Qt's "
               "PostgreSQL driver is not installed (the Debian package libqt6sql6-psql: sudo "
               "apt install libqt6sql6-psql). Choose \"This computer\" on the Catalog page of "
               "the options, or Kind=sqlite in section [Catalog] of Kestra.ini, to use "
               "Kestra.mdb instead.";
    case TServerFault::NoSuchHost:
        text = "There is no host \"" + location.Host + "\": check the host name.";
        break;
    case TServerFault::Refused:
        text = "Kestra cannot reach the catalog " + location.Describe() + ": nothing answers on " +
               server + " (is the server running, and does it listen on that address and port?).";
        break;
    case TServerFault::NoAnswer:
        text =
            "The server " + server + " did not answer in time (a firewall, or the wrong address?).";
        break;
    case TServerFault::PasswordNeeded:
    case TServerFault::PasswordWrong:
        // The two password faults share one sentence; only the middle clause differs, and
        // PasswordAdvice picks the rest.
        text = "The PostgreSQL server " + location.Describe() + " wants a password for user " +
               UserName(location) +
               (fault == TServerFault::PasswordWrong ? " and refused the one it was given. "
                                                     : " that Kestra was not given. ") +
               PasswordAdvice(passwordTyped);
        break;
    case TServerFault::NoSuchDatabase:
        text = "The server " + server + " has no database \"" + location.Database +
               "\": make it (createdb -O " +
               (location.User.empty() ? std::string("user") : location.User) + " " +
               location.Database + ") or correct the name.";
        break;
    case TServerFault::NoSuchUser:
        text = "The server " + server + " knows no user " + UserName(location) + ".";
        break;
    case TServerFault::TlsRefused:
        text = "The server " + server + " and Kestra found no way to talk with the TLS mode \"" +
               location.SslMode + "\": choose another mode, or set up TLS on the server.";
        break;
    case TServerFault::NotLetIn:
        text = "The server " + server + " does not let user " + UserName(location) +
               " in from this computer, or only over TLS (then choose the TLS mode \"require\"): "
               "the server's pg_hba.conf needs a line for it.";
        break;
    case TServerFault::Other:
        text = "Kestra cannot reach the catalog " + location.Describe() + ".";
        break;
    }
    // Every case that breaks out of the switch ends this way.
    return text + " The server said: " + error;
}
