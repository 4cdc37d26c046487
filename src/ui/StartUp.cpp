#include "ui/StartUp.h"

#include "core/CatalogLocation.h"
#include "core/DataLocation.h"
#include "core/DebugTrace.h"
#include "core/EngineSwitches.h"
#include "core/Globals.h"
#include "core/IniFile.h"
#include "core/IniOption.h"
#include "core/InstanceLock.h"
#include "core/MachineName.h"
#include "database/CatalogSchema.h"
#include "database/Database.h"
#include "database/SearchLeaseStore.h"
#include "database/ServerSessions.h"
#include "database/WalFold.h"
#include "engines/EngineCatalog.h"
#include "imaging/Graphic.h"
#include "ui/AppMessageBox.h"
#include "ui/CatalogPassword.h"
#include "ui/DialogHooks.h"
#include "ui/FilterPanel.h"
#include "ui/PictureCommands.h"
#include "web/SearchLeases.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <iostream>

namespace {
// What the window says once it is up: the catalog upgrade, if one ran.
QString StartUpNotice;

// Ends the start-up with a message in plain words, on standard error and in a box.
bool Refuse(const std::string& problem) {
    KESTRA_TRACE(problem);
    std::cerr << problem << std::endl;
    AppMessage.Error(nullptr, QString::fromStdString(problem));
    return false;
}

// A catalog on a server: made on an empty database, upgraded when older, refused when newer
// or when the server cannot be used (it does not answer, it wants a password the user
// would not give): nothing is then written anywhere else instead.
bool PrepareServerCatalog(const TCatalogLocation& catalog) {
    if (std::string problem; !ObtainCatalogPassword(catalog, problem))
        return Refuse(problem);
    const TCatalogState state = ReadCatalogState(catalog);
    using TKind = TCatalogState::TKind;
    if (state.Kind == TKind::Newer || state.Kind == TKind::NotACatalog ||
        state.Kind == TKind::Unreadable)
        return Refuse(state.Problem);
    const TCatalogUpgrade upgrade = UpgradeCatalog(catalog, state);
    if (!upgrade.Problem.empty())
        return Refuse(upgrade.Problem);
    if (const std::string clash = ProgramNameClash(); !clash.empty())
        return Refuse(clash);
    if (!upgrade.Upgraded)
        return true;
    const std::string notice = upgrade.From == 0
                                   ? "Kestra made its catalog in " + catalog.Describe() + "."
                                   : "Kestra upgraded its catalog " + catalog.Describe() +
                                         " from version " + std::to_string(upgrade.From) +
                                         " to version " + std::to_string(upgrade.To) + ".";
    KESTRA_TRACE(notice);
    StartUpNotice = QString::fromStdString(notice);
    return true;
}

// A catalog newer than this program is left untouched; an older one is upgraded in place
// before anything else opens it.
bool PrepareCatalog() {
    if (const TCatalogLocation catalog = CurrentCatalog(); catalog.IsServer())
        return PrepareServerCatalog(catalog);
    const std::string file = DatabaseFilePath();
    std::error_code error;
    if (std::filesystem::is_symlink(file, error) && !std::filesystem::exists(file, error))
        return Refuse("The catalog " + file + " is a link to " +
                      std::filesystem::read_symlink(file, error).string() +
                      ", which is not there (is its disk mounted?). Kestra ends without "
                      "touching it.");
    const TCatalogState state = ReadCatalogState(file);
    using TKind = TCatalogState::TKind;
    if (state.Kind == TKind::Newer || state.Kind == TKind::NotACatalog)
        return Refuse(state.Problem);
    if (state.Kind == TKind::Missing || state.Kind == TKind::Unreadable) {
        KESTRA_TRACE(state.Problem);
        return true;
    }
    const TCatalogUpgrade upgrade = UpgradeCatalog(file, state);
    if (!upgrade.Problem.empty()) {
        std::error_code error;
        const bool copied =
            !upgrade.BackupFile.empty() && std::filesystem::exists(upgrade.BackupFile, error);
        return Refuse(upgrade.Problem + (copied ? "\r\rThe catalog as it was before is kept as " +
                                                      upgrade.BackupFile + "."
                                                : std::string()));
    }
    if (!upgrade.Upgraded)
        return true;
    const std::string notice =
        "Kestra upgraded its catalog " + file + " from version " + std::to_string(upgrade.From) +
        " to version " + std::to_string(upgrade.To) +
        ". A copy of the catalog as it was is kept as " + upgrade.BackupFile + ".";
    KESTRA_TRACE(notice);
    StartUpNotice = QString::fromStdString(notice);
    return true;
}
} // namespace

bool RunStartUpSteps() {
    SeedRandom();
    InitScreenColorDepth();
    // An installed program makes its folders in the user's home on its first start and
    // copies the delivered database there.
    const TDataLocation location = CurrentDataLocation();
    const std::string problem = location.Prepare();
    if (!problem.empty())
        AppMessage.Error(nullptr, QString::fromStdString(problem));
    // The options first: Kestra.ini names the catalog.
    LoadOptions();
    SetCurrentCatalog(CatalogInOptions(IniOptions));
    if (!PrepareCatalog())
        return false;
    // A program of this machine that died (a crash, a power cut) leaves its searches' leases
    // behind; this start runs them again at once instead of waiting for the leases to end.
    DropLeftoverLeases(CurrentCatalog().IsServer() ? MachineName() : std::string());
    if (IniOptions.Dir.Empty())
        IniOptions.Dir = location.DataDir();
    // The engines: their definitions, their switches, and the tables of the engines
    // beyond the five (made in a database from before them).
    LoadEngineSwitches(FurtherEngineKeys(*ReloadEngines()));
    // The search and options dialogs and the viewer behind the window's commands.
    InstallDialogHooks();
    // The picture commands and the filter panel.
    InstallPictureCommands();
    InstallFilterPanel();
    return true;
}

bool CheckDataLocation() {
    const std::string problem = CurrentDataLocation().Problem();
    return problem.empty() || Refuse(problem);
}

void ShowStartUpNotices(QWidget* window) {
    if (StartUpNotice.isEmpty())
        return;
    // Said once, without holding the window: the box waits beside it.
    auto* box = new QMessageBox(QMessageBox::Information, QApplication::applicationName(),
                                StartUpNotice, QMessageBox::Ok, window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    QTimer::singleShot(0, box, &QWidget::show);
    StartUpNotice.clear();
}

TLockPlace StartLockPlace() {
    TIniOptions options;
    TIniFile ini(GetIniFileName());
    options.LoadFromIni(&ini);
    return InstanceLockPlace(CatalogInOptions(options), CurrentDataLocation().DataDir());
}

bool TakeInstanceLock(TInstanceLock& lock) {
    switch (lock.TryLock()) {
    case TInstanceLock::TResult::Taken:
        return true;
    case TInstanceLock::TResult::Unavailable:
        KESTRA_TRACE("cannot make " + lock.FilePath() + ": running without the lock");
        return true;
    case TInstanceLock::TResult::HeldElsewhere:
        break;
    }
    const std::string holder = lock.HolderText();
    KESTRA_TRACE("Kestra is already running: " + holder);
    AppMessage.Information(nullptr,
                           "Kestra is already running.\r\r" + QString::fromStdString(holder));
    return false;
}

void RunExitSteps(TInstanceLock& lock) {
    // Another machine may go on with the searches at once.
    SearchLeases.ReleaseAll();
    CloseSearchConnection();
    FoldWalForExit();
    lock.Unlock();
}
