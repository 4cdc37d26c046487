#pragma once
// The desktop's editing application for a file type. Desktop entries (the .desktop files of
// the applications folders) say which types an application handles, but have no "edit"
// action; an editor is taken to be an application registered for the type in the category
// Graphics and not in the category Viewer, whose program is installed.
#include <optional>
#include <string>
#include <vector>

struct TDesktopEntry {
    std::string FilePath; // the .desktop file
    std::string Type;
    std::string Name;
    std::string Icon;
    std::string Exec;
    std::string TryExec;
    std::vector<std::string> MimeTypes;
    std::vector<std::string> Categories;
    bool Hidden = false;
    bool NoDisplay = false;
};

// Reads the [Desktop Entry] group of a desktop file (unlocalised keys); none when the file
// cannot be read or has no such group.
std::optional<TDesktopEntry> ReadDesktopEntry(const std::string& path);

// The program and its arguments that open file with the entry: the Exec line split as
// desktop entries quote it, with the field codes filled in (%f, %F, %u, %U the file or its
// URI, %i the icon, %c the name, %k the desktop file, %% a percent sign). When the line has
// no file code the file is appended. Empty when the line is empty or badly quoted.
std::vector<std::string> ExecCommandLine(const TDesktopEntry& entry, const std::string& file);

// The first editor for the MIME type in the applications folders, in the folders' order
// and by file name within a folder.
std::optional<TDesktopEntry> FindEditor(const std::string& mimeType);

// The applications folders FindEditor searches; by default the desktop's own (user's
// first). Tests point it at a folder of their own; an empty list restores the default.
void SetApplicationDirs(std::vector<std::string> dirs);
