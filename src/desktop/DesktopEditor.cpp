/*
 * Finds the desktop's editing application for a MIME type and builds its command line from desktop
 * entry files. FindEditor walks the applications folders, reads each .desktop file with
 * ReadDesktopEntry and returns the first entry that IsEditorFor accepts. The folders are the ones
 * given to SetApplicationDirs, or else Qt's standard ones. ExecCommandLine splits the Exec line
 * with SplitExec and fills in field codes with ExpandArgument. ProgramInstalled reuses it with no
 * file to learn which program to look for. The folder list is the only shared state, guarded by
 * DirsMutex.
 */
#include "desktop/DesktopEditor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <mutex>
#include <set>

namespace {

std::mutex DirsMutex;
// Empty means the standard applications folders are used.
std::vector<std::string> ApplicationDirs;

// The escapes of desktop entry values: \s \n \t \r \\ (and \; inside lists, kept here).
std::string UnescapeValue(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the end is kept; "a\sb" becomes "a b".
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        char next = value[++i];
        switch (next) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            // Unknown escapes, \; among them, keep their backslash.
            out += '\\', out += next;
            break;
        }
    }
    return out;
}

// Splits on unescaped ';', turns "\;" into ';' and drops empty items: "image/png;;image/jpeg;"
// gives two items.
std::vector<std::string> SplitList(const std::string& value) {
    std::vector<std::string> items;
    std::string item;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == ';') {
            item += ';';
            ++i;
        } else if (value[i] == ';') {
            if (!item.empty())
                items.push_back(item);
            item.clear();
        } else {
            item += value[i];
        }
    }
    if (!item.empty())
        items.push_back(item);
    return items;
}

std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \t\r\n");
    size_t last = text.find_last_not_of(" \t\r\n");
    // An all-blank text gives ""; otherwise last is at or after first.
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

void SetKey(TDesktopEntry& entry, const std::string& key, const std::string& raw) {
    std::string value = UnescapeValue(raw);
    // Unlisted keys are ignored, and a repeated key overwrites the earlier value. MimeType and
    // Categories split the raw value, so their \; escapes reach SplitList intact.
    if (key == "Type")
        entry.Type = value;
    else if (key == "Name")
        entry.Name = value;
    else if (key == "Icon")
        entry.Icon = value;
    else if (key == "Exec")
        entry.Exec = value;
    else if (key == "TryExec")
        entry.TryExec = value;
    else if (key == "MimeType")
        entry.MimeTypes = SplitList(raw);
    else if (key == "Categories")
        entry.Categories = SplitList(raw);
    else if (key == "Hidden")
        entry.Hidden = value == "true";
    else if (key == "NoDisplay")
        entry.NoDisplay = value == "true";
}

// Splits an Exec line into arguments: double quotes group, and inside them a backslash
// takes the next character literally. False on an unterminated quote.
bool SplitExec(const std::string& exec, std::vector<std::string>& args, std::vector<bool>& quoted) {
    std::string current;
    // hasArg is tracked apart from current so that "" still yields an empty argument. wasQuoted
    // marks an argument with any quoted part, which then skips field-code expansion. For example,
    // foo "a b" %f gives foo, a b, %f with quoted false, true, false.
    bool inQuotes = false, hasArg = false, wasQuoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (inQuotes) {
            if (c == '\\' && i + 1 < exec.size())
                current += exec[++i];
            else if (c == '"')
                inQuotes = false;
            else
                current += c;
        } else if (c == '"') {
            inQuotes = hasArg = wasQuoted = true;
        } else if (c == ' ' || c == '\t') {
            if (hasArg) {
                args.push_back(current);
                quoted.push_back(wasQuoted);
            }
            current.clear();
            hasArg = wasQuoted = false;
        } else {
            current += c;
            hasArg = true;
        }
    }
    if (hasArg) {
        args.push_back(current);
        quoted.push_back(wasQuoted);
    }
    return !inQuotes;
}

// Fills the field codes of one unquoted argument; whole-argument codes may expand to none
// or two arguments.
void ExpandArgument(const std::string& arg, const TDesktopEntry& entry, const std::string& file,
                    std::vector<std::string>& out, bool& fileUsed) {
    std::string uri = QUrl::fromLocalFile(QString::fromStdString(file))
                          .toString(QUrl::FullyEncoded)
                          .toStdString();
    // A whole-argument file code becomes exactly one argument; %i below becomes two or none.
    if (arg == "%F" || arg == "%U" || arg == "%f" || arg == "%u") {
        out.push_back(arg == "%F" || arg == "%f" ? file : uri);
        fileUsed = true;
        return;
    }
    if (arg == "%i") {
        if (!entry.Icon.empty()) {
            out.push_back("--icon");
            out.push_back(entry.Icon);
        }
        return;
    }
    std::string expanded;
    for (size_t i = 0; i < arg.size(); ++i) {
        // A '%' at the very end is kept literally.
        if (arg[i] != '%' || i + 1 == arg.size()) {
            expanded += arg[i];
            continue;
        }
        char code = arg[++i];
        // Embedded codes also count as using the file: "--file=%f" with /x.png gives
        // "--file=/x.png", and nothing is appended later.
        if (code == 'f' || code == 'u')
            fileUsed = true;
        if (code == '%')
            expanded += '%';
        else if (code == 'f')
            expanded += file;
        else if (code == 'u')
            expanded += uri;
        else if (code == 'c')
            expanded += entry.Name;
        else if (code == 'k')
            expanded += entry.FilePath;
        // other codes are deprecated and expand to nothing
    }
    // An argument that expands to nothing, such as a lone deprecated code, is dropped.
    if (!expanded.empty())
        out.push_back(expanded);
}

std::vector<std::string> CurrentApplicationDirs() {
    {
        std::lock_guard lock(DirsMutex);
        // A set list wins. The lock is released before Qt's standard locations are asked for, and
        // that answer is not cached.
        if (!ApplicationDirs.empty())
            return ApplicationDirs;
    }
    std::vector<std::string> dirs;
    for (const QString& dir :
         QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation))
        dirs.push_back(dir.toStdString());
    return dirs;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

bool ProgramInstalled(const TDesktopEntry& entry) {
    std::string program = entry.TryExec;
    if (program.empty()) {
        std::vector<std::string> command = ExecCommandLine(entry, "");
        if (command.empty())
            return false;
        program = command.front();
    }
    // The program counts as installed when it is found on the search path or is an absolute path
    // to an executable file.
    return !QStandardPaths::findExecutable(QString::fromStdString(program)).isEmpty() ||
           (program.starts_with("/") && QFileInfo(QString::fromStdString(program)).isExecutable());
}

bool IsEditorFor(const TDesktopEntry& entry, const std::string& mimeType) {
    // Every condition must hold. An entry missing Categories never qualifies, since Graphics is
    // required.
    return entry.Type == "Application" && !entry.Hidden && !entry.NoDisplay &&
           Contains(entry.MimeTypes, mimeType) && Contains(entry.Categories, "Graphics") &&
           !Contains(entry.Categories, "Viewer") && ProgramInstalled(entry);
}

} // namespace

std::optional<TDesktopEntry> ReadDesktopEntry(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    TDesktopEntry entry;
    entry.FilePath = path;
    // found stays true once any [Desktop Entry] header is seen; inGroup drops at the next header,
    // so keys of later groups are ignored.
    bool inGroup = false, found = false;
    while (!file.atEnd()) {
        std::string line = Trimmed(file.readLine().toStdString());
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inGroup = line == "[Desktop Entry]";
            found = found || inGroup;
            continue;
        }
        size_t equals = line.find('=');
        // Lines without '=' are skipped. Localised keys such as "Name[fr]" match no key in SetKey
        // and are dropped.
        if (!inGroup || equals == std::string::npos)
            continue;
        SetKey(entry, Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1)));
    }
    if (!found)
        return std::nullopt;
    return entry;
}

std::vector<std::string> ExecCommandLine(const TDesktopEntry& entry, const std::string& file) {
    std::vector<std::string> args;
    std::vector<bool> quoted;
    // A badly quoted or blank Exec line yields an empty command, which callers take as no command.
    if (!SplitExec(entry.Exec, args, quoted) || args.empty())
        return {};
    std::vector<std::string> command;
    bool fileUsed = false;
    for (size_t i = 0; i < args.size(); ++i) {
        // Quoted arguments pass through without field-code expansion.
        if (quoted[i])
            command.push_back(args[i]);
        else
            ExpandArgument(args[i], entry, file, command, fileUsed);
    }
    // With no file code the file is appended; an empty file, as ProgramInstalled passes, appends
    // nothing.
    if (!fileUsed && !file.empty())
        command.push_back(file);
    return command;
}

std::optional<TDesktopEntry> FindEditor(const std::string& mimeType) {
    // An entry of an earlier folder hides the entry of the same id in a later one (a user's
    // own copy of a system entry, for instance one that hides it).
    std::set<QString> seenIds;
    for (const std::string& dirName : CurrentApplicationDirs()) {
        QDir dir(QString::fromStdString(dirName));
        QStringList files;
        QDirIterator it(dir.path(), {"*.desktop"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        // Sorting the full paths makes the choice within a folder independent of listing order.
        files.sort();
        for (const QString& path : files) {
            // The id is the relative path with '/' replaced by '-': kde/foo.desktop gives
            // kde-foo.desktop. The first entry of an id hides later ones, even when it is not an
            // editor.
            QString id = dir.relativeFilePath(path).replace('/', '-');
            if (!seenIds.insert(id).second)
                continue;
            std::optional<TDesktopEntry> entry = ReadDesktopEntry(path.toStdString());
            if (entry && IsEditorFor(*entry, mimeType))
                return entry;
        }
    }
    return std::nullopt;
}

void SetApplicationDirs(std::vector<std::string> dirs) {
    std::lock_guard lock(DirsMutex);
    // An empty list makes CurrentApplicationDirs fall back to the standard folders.
    ApplicationDirs = std::move(dirs);
}
