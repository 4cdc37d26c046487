#pragma once
// The program's doors to the desktop: opening and editing files, folders and web addresses
// in the desktop's applications, choosing the file that stands for a picture in such
// commands, and the clipboard's file list. The wallpaper (Wallpaper.h) and the folder moves
// (DirCopy.h) belong to the same helpers and are included here for the callers.
//
// Window thread only, except GetPicFile, CanOpenFile and MakeFileListMimeData.
#include "core/Errors.h"
#include "desktop/DirCopy.h"
#include "desktop/Wallpaper.h"

#include <QtGlobal>
#include <string>
#include <vector>

class QMimeData;
class QUrl;
class TPictureInfo;

// A window handle (the owner window's winId()).
using TWindowHandle = quintptr;

KESTRA_ERROR_CLASS(TShellException, EKestraError)

// One request to the desktop: what to open (a file path, a folder path, a web address or a
// mail address) and the window it is made for.
class TShellUtil {
public:
    // Throws TShellException "Handle or PrgName is Null" when either is missing.
    TShellUtil(TWindowHandle handle, const std::string& prgName);

    TWindowHandle Handle() const { return Handle_; }
    const std::string& PrgName() const { return PrgName_; }
    // Throws TShellException "The Handle should not Null" for 0.
    void SetHandle(TWindowHandle handle);
    // Throws TShellException "The Name should not Null" for empty text.
    void SetPrgName(const std::string& prgName);

    // Opens PrgName in the application the desktop associates with it. The desktop's
    // answer is not reported.
    void Open() const;
    // Opens PrgName in the desktop's editing application for its type where one is
    // registered, else as Open does.
    void Edit() const;

private:
    TWindowHandle Handle_;
    std::string PrgName_;
};

// The URL the desktop is handed for a request's name: a path becomes a file URL, an
// address with a scheme stays as it is, a bare mail address gets "mailto:".
QUrl ShellUrl(const std::string& prgName);

// The file that stands for a picture: its source file when usable, else its thumbnail file
// when usable, else empty. Usable: it exists, CanOpenFile accepts it and it is not empty.
std::string GetPicFile(const TPictureInfo& record);

// True when path is a regular file that can be opened for reading.
bool CanOpenFile(const std::string& path);

// The clipboard contents of a file list that file managers paste as files: text/uri-list,
// x-special/gnome-copied-files ("copy" and one file URI a line) and the paths as plain text.
// The caller owns the result.
QMimeData* MakeFileListMimeData(const std::vector<std::string>& paths);

// Replaces the clipboard's contents with the file list; false when there is no clipboard
// (no GUI application, or not called on its thread).
bool CopyFilesToClipboard(const std::vector<std::string>& paths);
