/*
 * Maps the window's image-list indexes and command names to icons loaded from the 16- and 32-pixel
 * PNG files under the :/icons resource path.
 */
#include "ui/Icons.h"

#include <QFile>
#include <QHash>

namespace {
// One icon from its 16- and 32-pixel files; null when the set has no such icon.
QIcon LoadIcon(const QString& name) {
    // Every name is cached, a null icon too, so each name's files are looked up only once.
    static QHash<QString, QIcon> cache;
    auto found = cache.find(name);
    if (found != cache.end())
        return *found;
    QIcon icon;
    for (const char* size : {"16", "32"}) {
        const QString path = QString(":/icons/%1-%2.png").arg(name, size);
        if (QFile::exists(path))
            icon.addFile(path);
    }
    cache.insert(name, icon);
    return icon;
}
} // namespace

QIcon SearchStateIcon(int index) {
    if (index == 0)
        return LoadIcon("search-running");
    if (index == 1)
        return LoadIcon("search-stopped");
    if (index == 2)
        return LoadIcon("search-stopping");
    return {};
}

QIcon PicDataSmallIcon(int index) {
    static const char* const names[] = {"type-gif",    "type-jpg",     "type-png",         nullptr,
                                        "state-thumb", "state-source", "state-downloading"};
    if (index < 0 || index >= int(std::size(names)) || !names[index])
        return {};
    return LoadIcon(names[index]);
}

QIcon ActionIcon(const QString& actionName) {
    // actSearchNew -> search-new: the category and the verb, lower case.
    QString name = actionName;
    if (name.startsWith("act"))
        name = name.mid(3);
    QString file;
    for (int i = 0; i < name.size(); ++i) {
        // A hyphen goes only before a capital that follows a lower-case letter: actFileRebuildDB
        // gives file-rebuild-db, not file-rebuild-d-b.
        if (name[i].isUpper() && i > 0 && name[i - 1].isLower())
            file += '-';
        file += name[i].toLower();
    }
    return LoadIcon(file);
}
