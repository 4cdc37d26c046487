#pragma once
// The window's image lists, from the icon set kept in src/ui/icons (KestraIcons.qrc).
#include <QIcon>
#include <QString>

// ilSearch: 0 running, 1 stopped, 2 stopping (a stopped run still ending).
QIcon SearchStateIcon(int index);
// ilPicDataSmall: 0 GIF, 1 JPG, 2 PNG; 4 thumbnail only, 5 source downloaded, 6 source
// being downloaded. Any other index (-1 among them) gives a null icon.
QIcon PicDataSmallIcon(int index);
// ilIconSmall / ilIconLarge: the icon of a command by its action name; null when the
// command has none.
QIcon ActionIcon(const QString& actionName);
