#pragma once
// The start-up sequence up to the main window: what runs once the application object
// exists and before the window is made. The program's main runs it, and so does a test
// that starts the program's window in a process of its own.
//
// 1. (after the application framework) seeds the random generator from the clock and
//    reads the screen's colour depth;
// 2-3. makes the user's folders of an installed program (TDataLocation), loads the
//    options; an empty storage folder means the database's folder;
// 4-7. RunningSearches, the download pool, DownloadedPicIds and AppMessage are
//    process-wide objects that exist, empty, from here on;
// and connects the dialogs, the viewer, the picture commands and the filter panel to the
// main window's entry points.
void RunStartUpSteps();
