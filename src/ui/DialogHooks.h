#pragma once
// Connects the search dialog, the options dialog and the viewer to the main window's entry
// points (MainFormHooks), so that "New Search...", "Edit Search...", "Options...", "View"
// and "Slide Show" open them. Call before the main window is created.
void InstallDialogHooks();
