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
// then checks the catalog: a server that wants a password neither PGPASSWORD nor the
// password file gives has it asked of the user (CatalogPassword.h; Cancel ends the program,
// having changed nothing); an older catalog is upgraded in place (a copy of it kept beside
// it), a newer one or a file that is no catalog is left untouched and named in a message,
// and the answer is false: the program ends. Last, it connects the dialogs, the viewer,
// the picture commands and the filter panel to the main window's entry points.
bool RunStartUpSteps();

class QWidget;

// Before the lock: a program that keeps its files in the user's folders needs a usable
// home (or absolute XDG folders). Without one it says so and answers false, having made
// nothing; the program then ends.
bool CheckDataLocation();

// What the start-up has to tell once the window is up (the catalog's upgrade), in a box
// that does not hold the window.
void ShowStartUpNotices(QWidget* window);

class TInstanceLock;
struct TLockPlace;

// Where the program's lock lies for the catalog Kestra.ini names (InstanceLock.h), read
// before the lock is taken and without keeping anything of the options file.
TLockPlace StartLockPlace();

// The first step after the application object: takes the folder's lock before anything
// reads or writes the database or the options. When another Kestra holds it, says
// "Kestra is already running." and answers false: the program then ends without touching
// either file. A folder where no lock file can be made is run without one.
bool TakeInstanceLock(TInstanceLock& lock);

// The last steps of a normal end, once the window is gone: the window's long-lived
// connection closes, the store operations under way end, and the WAL is folded into
// Kestra.mdb, which is then the only database file in the folder. Then the lock goes. The
// process must end right after it: store operations that come later wait for ever.
void RunExitSteps(TInstanceLock& lock);
