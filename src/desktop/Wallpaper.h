#pragma once
// The desktop wallpaper, through the settings tools of the running desktop: gsettings for
// the GNOME family (GNOME, Cinnamon and MATE each with their own schema), the Plasma shell's
// scripting interface over D-Bus for KDE Plasma, xfconf-query for Xfce. Commands run
// through the replaceable runner of CommandRunner.h.
#include <string>

// The picture commands' styles: "Centered ", "Tiled", "Stretch".
enum class TWallpaperStyle { Centered = 0, Tiled = 1, Stretched = 2 };

enum class TDesktopKind { Unknown, Gnome, Cinnamon, Mate, Kde, Xfce };

// The running desktop as XDG_CURRENT_DESKTOP names it (a list separated by ":"), or the
// kind that SetDesktopKind set.
TDesktopKind CurrentDesktop();
// Tests choose the desktop; Unknown goes back to reading the environment.
void SetDesktopKind(TDesktopKind kind);
// The desktop named by an XDG_CURRENT_DESKTOP value.
TDesktopKind DesktopFromName(const std::string& xdgCurrentDesktop);

// Makes the file the wallpaper in the style. An empty path, or a desktop we do not know,
// does nothing; results of the tools are not checked. The whole sequence runs every time,
// also for the picture that is already the wallpaper.
void ApplyWallpaper(const std::string& path, TWallpaperStyle style);

// Removes the wallpaper picture (the desktop shows its plain background) and answers
// whether the desktop's tool accepted the change.
bool RemoveWallpaper();
