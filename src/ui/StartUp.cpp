#include "ui/StartUp.h"

#include "core/Globals.h"
#include "core/IniOption.h"
#include "imaging/Graphic.h"
#include "ui/DialogHooks.h"
#include "ui/FilterPanel.h"
#include "ui/PictureCommands.h"

void RunStartUpSteps() {
    SeedRandom();
    InitScreenColorDepth();
    LoadOptions();
    if (IniOptions.Dir.Empty())
        IniOptions.Dir = ProgramDir();
    // The search and options dialogs and the viewer behind the window's commands.
    InstallDialogHooks();
    // The picture commands and the filter panel.
    InstallPictureCommands();
    InstallFilterPanel();
}
