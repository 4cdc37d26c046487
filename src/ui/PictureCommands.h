#pragma once
// The picture commands of the main window: handing picture files to the desktop, the
// clipboard and another folder, deleting pictures, fetching a source picture on demand,
// opening a picture's web pages and setting the desktop wallpaper. Whatever menu they come
// from, they work on the picture list's selection, each in its own visiting order:
//
//   last selected to first: "Shell Open", "Shell Edit", "Copy", "Delete",
//                           "Download Source Picture" and the four "Goto" commands;
//   first to last:          "Copy To...";
//   first selected only:    "Copy Image" and the wallpaper commands.
//
// "View" and "Slide Show" are the window's own (OpenViewer). Shell, clipboard and copy
// failures are silent; errors go to the debug trace.
#include "desktop/Wallpaper.h"

#include <QString>
#include <functional>
#include <string>

class QWidget;
class TPicturePages;

// Registers the handlers of the commands above in MainFormHooks().Commands. Call before
// the main window is created.
void InstallPictureCommands();

void actPicShellOpenExecute(TPicturePages& pages);
void actPicShellEditExecute(TPicturePages& pages);
void actPicCopyExecute(TPicturePages& pages);
void actPicCopyToClipboardExecute(TPicturePages& pages);
void actPicCopyToFolderExecute(TPicturePages& pages);
void actPicDeleteExecute(TPicturePages& pages);
void actPicDownloadSrcExecute(TPicturePages& pages);
void actPicGotoReferrerUrlExecute(TPicturePages& pages);
void actPicGotoReferrerHomeExecute(TPicturePages& pages);
void actPicGotoUrlExecute(TPicturePages& pages);
void actPicGotoHomeExecute(TPicturePages& pages);
void actPicWallpaperRestoreExecute(TPicturePages& pages);

// Queues the download of the source picture of the item at row: marks the item's own
// record as downloading (its state image changes at once) and hands a copy of it, with the
// current search read afresh, to a download worker. Nothing happens for an item that is
// being downloaded already. When no worker takes the picture (no source address, or the
// search is gone) the mark is taken off again, so the item is never left looking busy.
void RequestSourceDownload(TPicturePages& pages, int row);

// A source download of the current search ended without a file (WM_SRCPICFAILED): the
// picture's item no longer shows the downloading image, and "Download Source Picture" can
// ask for it again. A download that succeeded replaces the item's record instead.
void SourceDownloadFailed(TPicturePages& pages, int pictureId);

// "Centered ", "Tiled", "Stretch": the first selected picture's file as the wallpaper.
void WallpaperFromSelection(TPicturePages& pages, TWallpaperStyle style);

// The folder chooser of "Copy To..." (DirDialog): answers the chosen folder, or empty text
// when it was cancelled. Tests replace it; an empty function restores the real chooser.
using TDirDialogRunner = std::function<QString(QWidget* owner)>;
void SetDirDialogRunner(TDirDialogRunner runner);

// The desktop's "edit" action for a file. Tests replace it to see the files handed over;
// an empty function restores the desktop.
using TShellEditRunner = std::function<void(const std::string& path)>;
void SetShellEditRunner(TShellEditRunner runner);
