#include "ui/StartUp.h"

#include "core/DataLocation.h"
#include "core/DebugTrace.h"
#include "core/EngineSwitches.h"
#include "core/Globals.h"
#include "core/IniOption.h"
#include "core/InstanceLock.h"
#include "database/Database.h"
#include "database/EngineTables.h"
#include "database/WalFold.h"
#include "imaging/Graphic.h"
#include "ui/AppMessageBox.h"
#include "ui/DialogHooks.h"
#include "ui/FilterPanel.h"
#include "ui/PictureCommands.h"
#include "web/EngineCatalog.h"

void RunStartUpSteps() {
    SeedRandom();
    InitScreenColorDepth();
    // An installed program makes its folders in the user's home on its first start and
    // copies the delivered database there.
    const TDataLocation location = CurrentDataLocation();
    const std::string problem = location.Prepare();
    if (!problem.empty())
        AppMessage.Error(nullptr, QString::fromStdString(problem));
    LoadOptions();
    if (IniOptions.Dir.Empty())
        IniOptions.Dir = location.DataDir();
    // The engines: their definitions, their switches, and the tables of the engines
    // beyond the five (made in a database from before them).
    LoadEngineSwitches(FurtherEngineKeys(*ReloadEngines()));
    UpgradeEngineTables();
    // The search and options dialogs and the viewer behind the window's commands.
    InstallDialogHooks();
    // The picture commands and the filter panel.
    InstallPictureCommands();
    InstallFilterPanel();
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
    KESTRA_TRACE("Kestra is already running: " + lock.FilePath() + " is held");
    AppMessage.Information(nullptr, "Kestra is already running.");
    return false;
}

void RunExitSteps(TInstanceLock& lock) {
    CloseSearchConnection();
    FoldWalForExit();
    lock.Unlock();
}
