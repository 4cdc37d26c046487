#include "ui/StartUp.h"

#include "core/EngineSwitches.h"
#include "core/Globals.h"
#include "core/IniOption.h"
#include "database/EngineTables.h"
#include "imaging/Graphic.h"
#include "ui/DialogHooks.h"
#include "ui/FilterPanel.h"
#include "ui/PictureCommands.h"
#include "web/EngineCatalog.h"

void RunStartUpSteps() {
    SeedRandom();
    InitScreenColorDepth();
    LoadOptions();
    if (IniOptions.Dir.Empty())
        IniOptions.Dir = ProgramDir();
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
