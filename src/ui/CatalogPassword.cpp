/*
 * Gets a catalog server's password from the user, through a test hook or a password input dialog.
 * At start, ObtainCatalogPassword loops over login attempts until the server accepts, refuses for
 * a reason other than the password, or the user cancels. Each password given is handed to
 * RememberServerPassword before the login is tried again.
 */
#include "ui/CatalogPassword.h"

#include "core/IniOption.h"
#include "database/ServerCheck.h"
#include "database/ServerPassword.h"

#include <QInputDialog>
#include <QLineEdit>

namespace {
// A function-local static, so the hook exists on first use whatever the order of static
// initialization.
TCatalogPasswordHook& Hook() {
    static TCatalogPasswordHook hook;
    return hook;
}
} // namespace

void SetCatalogPasswordHook(TCatalogPasswordHook hook) {
    Hook() = std::move(hook);
}

std::optional<std::string> AskCatalogPassword(QWidget* parent, const TCatalogLocation& location,
                                              bool refused) {
    // A set hook answers in place of the dialog and gets the same location and refused flag.
    if (Hook())
        return Hook()(location, refused);
    const QString user = location.User.empty() ? QObject::tr("your login name")
                                               : QString::fromStdString(location.User);
    QString text = QObject::tr("The PostgreSQL server %1:%2 wants the password of user %3 for "
                               "the catalog %4.")
                       .arg(QString::fromStdString(location.Host))
                       .arg(location.Port)
                       .arg(user, QString::fromStdString(location.Database));
    if (refused)
        text = QObject::tr("The password was refused.") + " " + text;
    text += "\n" + QObject::tr("Kestra keeps it in memory until it ends and writes it nowhere.");
    bool given = false;
    const QString password = QInputDialog::getText(parent, QObject::tr("Catalog Password"), text,
                                                   QLineEdit::Password, QString(), &given);
    // Cancel gives nullopt; OK with an empty field gives an empty string, which the callers
    // remember and try.
    if (!given)
        return std::nullopt;
    return password.toStdString();
}

bool ObtainCatalogPassword(const TCatalogLocation& location, std::string& problem) {
    // Ends only on success, on a fault not about the password, or on a cancel; a wrong password
    // asks again with refused set, with no limit on attempts.
    for (;;) {
        std::string error;
        const TServerFault fault = TryServerLogin(location, error);
        if (fault == TServerFault::None)
            return true;
        if (!IsPasswordFault(fault)) {
            // The text is told whether a password is held for this location, e.g. one typed
            // earlier in this loop.
            problem =
                ServerFaultText(fault, location, error, HeldServerPassword(location).has_value());
            return false;
        }
        const std::optional<std::string> password =
            AskCatalogPassword(nullptr, location, fault == TServerFault::PasswordWrong);
        if (!password) {
            problem = "Kestra ends: no password was given for user " +
                      (location.User.empty() ? std::string("(your login name)") : location.User) +
                      " of the catalog " + location.Describe() +
                      ". Nothing was changed. To start with this computer's catalog instead, "
                      "set Kind=sqlite in section [Catalog] of " +
                      GetIniFileName() + ".";
            return false;
        }
        RememberServerPassword(location, *password);
    }
}
