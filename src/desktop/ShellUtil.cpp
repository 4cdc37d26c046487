/*
 * Opens, edits and copies files through the desktop. TShellUtil holds a window handle and a target
 * name, both kept non-empty. Open passes ShellUrl's URL to QDesktopServices. Edit looks up the
 * file's MIME type, asks FindEditor for an editor and starts its command detached through
 * RunCommand, falling back to Open when no command results. Free functions pick a usable picture
 * file and put file lists on the clipboard.
 */
#include "desktop/ShellUtil.h"

#include "core/DebugTrace.h"
#include "core/PictureInfo.h"
#include "desktop/CommandRunner.h"
#include "desktop/DesktopEditor.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QMimeDatabase>
#include <QThread>
#include <QUrl>

TShellUtil::TShellUtil(TWindowHandle handle, const std::string& prgName)
    : Handle_(handle), PrgName_(prgName) {
    if (handle == 0 || prgName.empty())
        throw TShellException("Handle or PrgName is Null");
}

void TShellUtil::SetHandle(TWindowHandle handle) {
    if (handle == 0)
        throw TShellException("The Handle should not Null");
    Handle_ = handle;
}

void TShellUtil::SetPrgName(const std::string& prgName) {
    if (prgName.empty())
        throw TShellException("The Name should not Null");
    PrgName_ = prgName;
}

void TShellUtil::Open() const {
    if (!QDesktopServices::openUrl(ShellUrl(PrgName_)))
        KESTRA_TRACE("The desktop cannot open " + PrgName_);
}

void TShellUtil::Edit() const {
    QString path = QString::fromStdString(PrgName_);
    std::string mimeType = QMimeDatabase().mimeTypeForFile(path).name().toStdString();
    std::optional<TDesktopEntry> editor = FindEditor(mimeType);
    std::vector<std::string> command;
    if (editor)
        command = ExecCommandLine(*editor, QFileInfo(path).absoluteFilePath().toStdString());
    if (command.empty()) {
        Open();
        return;
    }
    // The first element is the program and the rest are its arguments; the command is started
    // detached.
    TCommand run{command.front(), {command.begin() + 1, command.end()}, true};
    if (RunCommand(run).ExitCode != 0)
        KESTRA_TRACE("Cannot start " + run.Program + " for " + PrgName_);
}

QUrl ShellUrl(const std::string& prgName) {
    QString text = QString::fromStdString(prgName);
    // Absolute paths become file URLs.
    if (text.startsWith('/'))
        return QUrl::fromLocalFile(text);
    QUrl url(text, QUrl::StrictMode);
    // A one-letter scheme is not taken as a scheme, so such text falls through to the later cases.
    if (url.isValid() && url.scheme().size() > 1)
        return url;
    // Text with '@' and no '/' becomes a mailto URL.
    if (text.contains('@') && !text.contains('/'))
        return QUrl("mailto:" + text);
    return QUrl::fromUserInput(text);
}

bool CanOpenFile(const std::string& path) {
    QFileInfo info(QString::fromStdString(path));
    if (path.empty() || !info.isFile())
        return false;
    QFile file(info.filePath());
    return file.open(QIODevice::ReadOnly);
}

std::string GetPicFile(const TPictureInfo& record) {
    auto usable = [](const std::string& path) {
        return CanOpenFile(path) && QFileInfo(QString::fromStdString(path)).size() > 0;
    };
    // The source picture is tried only when SaveAs is set; a missing, unreadable or empty file
    // falls back to the thumbnail, then to "".
    std::string source = record.SaveAs.Empty() ? "" : record.SrcPicPath();
    if (usable(source))
        return source;
    std::string thumbnail = record.ThumbPath();
    return usable(thumbnail) ? thumbnail : "";
}

QMimeData* MakeFileListMimeData(const std::vector<std::string>& paths) {
    QList<QUrl> urls;
    // The GNOME list is "copy" followed by one encoded URL per line.
    QByteArray gnomeList = "copy";
    QString text;
    for (const std::string& path : paths) {
        QUrl url = QUrl::fromLocalFile(QString::fromStdString(path));
        urls << url;
        gnomeList += "\n" + url.toEncoded();
        text += QString::fromStdString(path) + "\n";
    }
    auto* data = new QMimeData;
    data->setUrls(urls);
    data->setData("x-special/gnome-copied-files", gnomeList);
    data->setText(text);
    return data;
}

bool CopyFilesToClipboard(const std::vector<std::string>& paths) {
    // The clipboard is used only from the GUI thread; any other thread gets false.
    if (!qGuiApp || QThread::currentThread() != qGuiApp->thread())
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    // The clipboard takes ownership of the new QMimeData.
    clipboard->setMimeData(MakeFileListMimeData(paths));
    return true;
}
