/*
 * Carries out the main window's picture commands on the picture list's selection, each reading the
 * records from the list's model by row. The folder chooser and the desktop's "edit" action go
 * through replaceable runners held in function-local statics; an empty runner means the real
 * dialog or shell call. InstallPictureCommands puts every handler into MainFormHooks().Commands
 * under its action name, and the source download pair marks an item busy and clears the mark again
 * when no worker takes it or the download fails.
 */
#include "ui/PictureCommands.h"

#include "core/DebugTrace.h"
#include "core/TextUtil.h"
#include "desktop/ShellUtil.h"
#include "imaging/ThumbData.h"
#include "ui/AppMessageBox.h"
#include "ui/DuplicatesForm.h"
#include "ui/MainFormHooks.h"
#include "ui/PictureDelete.h"
#include "ui/PictureListView.h"
#include "ui/PicturePages.h"
#include "ui/ShellOpen.h"
#include "web/DownloadPicThread.h"
#include "web/WebAddress.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>
#include <exception>
#include <vector>

namespace {
// One runner for the whole program, made on first use; SetDirDialogRunner assigns it and an empty
// function falls back to QFileDialog.
TDirDialogRunner& DirDialogRunner() {
    static TDirDialogRunner runner;
    return runner;
}

TShellEditRunner& ShellEditRunner() {
    static TShellEditRunner runner;
    return runner;
}

QString ChooseFolder(QWidget* owner) {
    if (DirDialogRunner())
        return DirDialogRunner()(owner);
    return QFileDialog::getExistingDirectory(owner);
}

void ShellEdit(QWidget* owner, const std::string& path) {
    if (ShellEditRunner())
        return ShellEditRunner()(path);
    // Any exception from the shell call is only traced, so one failed file does not stop the loop
    // over the selection.
    try {
        TShellUtil(owner->window()->winId(), path).Edit(); // a failure shows nothing
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
}

const TPictureInfo& RecordAt(const TPicturePages& pages, int row) {
    return pages.lvPicData->Model()->Item(row).Record();
}

// The selection reversed, so the last selected row comes first; deleting in this order keeps the
// earlier rows' numbers valid.
std::vector<int> SelectedLastToFirst(const TPicturePages& pages) {
    std::vector<int> rows = pages.lvPicData->SelectedRows();
    std::reverse(rows.begin(), rows.end());
    return rows;
}

// Hands every selected picture's text to the desktop's "open" action, last to first; an
// empty text opens nothing.
void OpenForSelected(TPicturePages& pages,
                     const std::function<std::string(const TPictureInfo&)>& what) {
    for (int row : SelectedLastToFirst(pages))
        ShellOpen(pages.Window(), what(RecordAt(pages, row)));
}

// "http://" and the host of url; empty when url has no host (HostOf needs "://") or is
// not a web address.
std::string HomeOf(const std::string& url) {
    const std::string host = BrowsableAddress(url).empty() ? std::string() : HostOf(url);
    return host.empty() ? std::string() : "http://" + host;
}

void CopyFileReplacing(const std::string& source, const QString& destination) {
    // A picture saved under its id in its own folder is already there: replacing it would
    // delete the file before copying it.
    const QString sourcePath = QFileInfo(QString::fromStdString(source)).canonicalFilePath();
    // When neither file exists both canonical paths are empty and equal, so the copy is skipped.
    if (sourcePath == QFileInfo(destination).canonicalFilePath())
        return;
    // QFile::copy does not overwrite an existing file, so the old one is removed first.
    QFile::remove(destination);
    if (!QFile::copy(QString::fromStdString(source), destination))
        KESTRA_TRACE("Cannot copy " + source + " to " + destination.toStdString());
}
} // namespace

void SetDirDialogRunner(TDirDialogRunner runner) {
    DirDialogRunner() = std::move(runner);
}

void SetShellEditRunner(TShellEditRunner runner) {
    ShellEditRunner() = std::move(runner);
}

void actPicShellOpenExecute(TPicturePages& pages) {
    OpenForSelected(pages, [](const TPictureInfo& record) { return GetPicFile(record); });
}

void actPicShellEditExecute(TPicturePages& pages) {
    for (int row : SelectedLastToFirst(pages)) {
        const std::string path = GetPicFile(RecordAt(pages, row));
        if (!path.empty())
            ShellEdit(pages.Window(), path);
    }
}

void actPicCopyExecute(TPicturePages& pages) {
    std::vector<std::string> paths;
    for (int row : SelectedLastToFirst(pages))
        if (std::string path = GetPicFile(RecordAt(pages, row)); !path.empty())
            paths.push_back(std::move(path));
    // The clipboard is only touched when something is selected; a selection without any files
    // still hands over an empty list.
    if (pages.lvPicData->FirstSelected() >= 0 && !CopyFilesToClipboard(paths))
        KESTRA_TRACE("The clipboard did not take the file list");
}

void actPicCopyToClipboardExecute(TPicturePages& pages) {
    const int first = pages.lvPicData->FirstSelected();
    if (first < 0)
        return;
    // Only the first selected picture goes to the clipboard, and only when it loads to a non-empty
    // image.
    const TGraphicPtr picture = LoadAnyPicture(RecordAt(pages, first), false);
    if (picture && !picture->Empty())
        QGuiApplication::clipboard()->setImage(picture->Image());
}

void actPicCopyToFolderExecute(TPicturePages& pages) {
    const QString folder = ChooseFolder(pages.Window());
    if (folder.isEmpty())
        return;
    // Unlike the other commands this one visits the selection first to last; two records with the
    // same id and type write the same name, so the later one replaces the earlier.
    for (int row : pages.lvPicData->SelectedRows()) {
        const TPictureInfo& record = RecordAt(pages, row);
        const std::string path = GetPicFile(record);
        if (path.empty())
            continue;
        // The copy is named after the picture and its source type, even when the file
        // copied is the thumbnail.
        const QString name = QString("%1.%2")
                                 .arg(record.PictureId)
                                 .arg(QString::fromStdString(record.GetSrcPicType()));
        CopyFileReplacing(path, QDir(folder).filePath(name));
    }
}

void actPicDeleteExecute(TPicturePages& pages) {
    if (!AppMessage.Confirm(pages.Window(), "Are you sure to delete selected picture(s)?"))
        return;
    // Last to first: removing an item never moves the rows still to be deleted.
    for (int row : SelectedLastToFirst(pages))
        DeletePictureItem(pages, row);
}

// "Find Duplicates...": the helpers that read picture files stop before files go, and the
// page is shown again afterwards, without the pictures deleted.
void actPicFindDuplicatesExecute(TPicturePages& pages) {
    // The first callback runs before files are removed; the second reloads the current page only
    // when a search is shown (id above 0).
    TDuplicatesForm dialog([&pages] { pages.PauseThumbnails(); },
                           [&pages] {
                               if (pages.CurrentSearchId() > 0)
                                   pages.LoadPicturePage(pages.CurrentSearchId(),
                                                         pages.CurrentPage);
                           },
                           pages.Window());
    dialog.exec();
}

void RequestSourceDownload(TPicturePages& pages, int row) {
    TPictureListModel* model = pages.lvPicData->Model();
    if (row < 0 || row >= model->Count())
        return;
    // The model's own record, not a copy, so the mark is seen by the list at once.
    TPictureInfo& record = *model->Item(row).Data.PicInfo;
    if (record.IsSrcPicDownloading)
        return;
    record.IsSrcPicDownloading = true;
    model->Refresh(row);
    bool started = false;
    try {
        started = StartSourceDownload(record, pages.CurrentSearchId());
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
    // A refused start and a thrown exception both end here and take the mark off again.
    if (!started) {
        record.IsSrcPicDownloading = false;
        model->Refresh(row);
    }
}

void SourceDownloadFailed(TPicturePages& pages, int pictureId) {
    TPictureListModel* model = pages.lvPicData->Model();
    // The last row holding that picture id; a picture no longer listed is ignored.
    const int row = model->FindLast(pictureId);
    if (row < 0)
        return;
    model->Item(row).Data.PicInfo->IsSrcPicDownloading = false;
    model->Refresh(row);
}

void actPicDownloadSrcExecute(TPicturePages& pages) {
    for (int row : SelectedLastToFirst(pages))
        RequestSourceDownload(pages, row);
}

void actPicGotoReferrerUrlExecute(TPicturePages& pages) {
    OpenForSelected(
        pages, [](const TPictureInfo& record) { return BrowsableAddress(record.SrcPicReferUrl); });
}

void actPicGotoReferrerHomeExecute(TPicturePages& pages) {
    OpenForSelected(pages,
                    [](const TPictureInfo& record) { return HomeOf(record.SrcPicReferUrl); });
}

void actPicGotoUrlExecute(TPicturePages& pages) {
    OpenForSelected(pages,
                    [](const TPictureInfo& record) { return BrowsableAddress(record.SrcPicUrl); });
}

void actPicGotoHomeExecute(TPicturePages& pages) {
    OpenForSelected(pages, [](const TPictureInfo& record) { return HomeOf(record.SrcPicUrl); });
}

void WallpaperFromSelection(TPicturePages& pages, TWallpaperStyle style) {
    const int first = pages.lvPicData->FirstSelected();
    if (first >= 0)
        ApplyWallpaper(GetPicFile(RecordAt(pages, first)), style);
}

void actPicWallpaperRestoreExecute(TPicturePages&) {
    // Wallpaper removal is requested without looking at the selection.
    RemoveWallpaper(); // its answer changes nothing here
}

// Each key is an action name; the three wallpaper entries are lambdas that share
// WallpaperFromSelection and differ only in style.
void InstallPictureCommands() {
    auto& commands = MainFormHooks().Commands;
    commands["actPicShellOpen"] = actPicShellOpenExecute;
    commands["actPicShellEdit"] = actPicShellEditExecute;
    commands["actPicCopy"] = actPicCopyExecute;
    commands["actPicCopyToClipboard"] = actPicCopyToClipboardExecute;
    commands["actPicCopyToFolder"] = actPicCopyToFolderExecute;
    commands["actPicDelete"] = actPicDeleteExecute;
    commands["actPicFindDuplicates"] = actPicFindDuplicatesExecute;
    commands["actPicDownloadSrc"] = actPicDownloadSrcExecute;
    commands["actPicGotoReferrerUrl"] = actPicGotoReferrerUrlExecute;
    commands["actPicGotoReferrerHome"] = actPicGotoReferrerHomeExecute;
    commands["actPicGotoUrl"] = actPicGotoUrlExecute;
    commands["actPicGotoHome"] = actPicGotoHomeExecute;
    commands["actPicWallpaperCentered"] = [](TPicturePages& pages) {
        WallpaperFromSelection(pages, TWallpaperStyle::Centered);
    };
    commands["actPicWallpaperTiled"] = [](TPicturePages& pages) {
        WallpaperFromSelection(pages, TWallpaperStyle::Tiled);
    };
    commands["actPicWallpaperStretch"] = [](TPicturePages& pages) {
        WallpaperFromSelection(pages, TWallpaperStyle::Stretched);
    };
    commands["actPicWallpaperRestore"] = actPicWallpaperRestoreExecute;
}
