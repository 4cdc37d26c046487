/*
 * Sets or removes the desktop wallpaper by running the current desktop's own settings tool.
 * CurrentDesktop picks the kind: SetDesktopKind's choice when one is set, otherwise
 * XDG_CURRENT_DESKTOP. ApplyWallpaper and RemoveWallpaper then hand the work to the gsettings,
 * Plasma D-Bus script or xfconf-query helpers. Every tool call goes through RunCommand; the apply
 * paths ignore its results, while the remove paths turn exit code 0 into their answer. The chosen
 * kind is the only state kept between calls.
 */
#include "desktop/Wallpaper.h"

#include "desktop/CommandRunner.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <atomic>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

// Held atomically so SetDesktopKind and CurrentDesktop may run on different threads; Unknown means
// no choice is set and the environment decides.
std::atomic<TDesktopKind> ChosenDesktop{TDesktopKind::Unknown};

// ---- GNOME family: gsettings ------------------------------------------------------------

struct TGsettingsSchema {
    const char* Schema;
    const char* ImageKey;
    const char* DarkImageKey; // GNOME's second picture for the dark style, or nullptr
    bool TakesUri;            // the key holds a file URI rather than a path
};

// GNOME, and any kind not listed here, get the GNOME schema, the only one with a dark-style
// picture key; Cinnamon stores a URI, MATE a plain path.
TGsettingsSchema SchemaOf(TDesktopKind kind) {
    switch (kind) {
    case TDesktopKind::Cinnamon:
        return {"org.cinnamon.desktop.background", "picture-uri", nullptr, true};
    case TDesktopKind::Mate:
        return {"org.mate.background", "picture-filename", nullptr, false};
    default:
        return {"org.gnome.desktop.background", "picture-uri", "picture-uri-dark", true};
    }
}

// Tiled maps to the "wallpaper" option; the return after the switch covers a value outside the
// three enumerators.
const char* GsettingsStyle(TWallpaperStyle style) {
    switch (style) {
    case TWallpaperStyle::Centered:
        return "centered";
    case TWallpaperStyle::Tiled:
        return "wallpaper";
    case TWallpaperStyle::Stretched:
        return "stretched";
    }
    return "centered";
}

std::string FileUri(const std::string& path) {
    return QUrl::fromLocalFile(QString::fromStdString(path))
        .toString(QUrl::FullyEncoded)
        .toStdString();
}

// A text as GVariant text: in single quotes, with "\" and "'" escaped.
std::string GVariantString(const std::string& text) {
    // Example: /home/a/it's.png becomes '/home/a/it\'s.png', so a quote in a file name cannot end
    // the GVariant text early.
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\\' || c == '\'')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

TCommandResult Gsettings(const TGsettingsSchema& schema, const std::string& key,
                         const std::string& value) {
    return RunCommand({"gsettings", {"set", schema.Schema, key, value}, false});
}

void ApplyGsettings(TDesktopKind kind, const std::string& path, TWallpaperStyle style) {
    TGsettingsSchema schema = SchemaOf(kind);
    // One quoted value serves the picture key and, for GNOME, the dark key too; the URI form is
    // used only where the schema's key holds a URI.
    std::string image = GVariantString(schema.TakesUri ? FileUri(path) : path);
    // The style is written before the picture, and no exit code is looked at on this path.
    Gsettings(schema, "picture-options", GsettingsStyle(style));
    Gsettings(schema, schema.ImageKey, image);
    if (schema.DarkImageKey)
        Gsettings(schema, schema.DarkImageKey, image);
}

// Only picture-options is changed to "none"; the picture keys keep their value, and the answer is
// that single command's exit code.
bool RemoveGsettings(TDesktopKind kind) {
    return Gsettings(SchemaOf(kind), "picture-options", "none").ExitCode == 0;
}

// ---- KDE Plasma: a desktop script through D-Bus ----------------------------------------

// Fill modes of the Plasma image wallpaper.
int PlasmaFillMode(TWallpaperStyle style) {
    switch (style) {
    case TWallpaperStyle::Centered:
        return 6; // pad
    case TWallpaperStyle::Tiled:
        return 3; // tile
    case TWallpaperStyle::Stretched:
        return 0;
    }
    return 6;
}

// A text as a JavaScript string literal.
std::string ScriptString(const std::string& text) {
    // Backslash and double quote get a backslash, so the URI stays one string literal inside the
    // generated script.
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Runs the body for every desktop (d) of the Plasma shell.
bool RunPlasmaScript(const std::string& body) {
    // The body sees each desktop as d; the whole script goes to evaluateScript as one "string:"
    // argument of dbus-send, and exit code 0 is taken as success.
    std::string script =
        "var all = desktops(); for (var i = 0; i < all.length; i++) { var d = all[i]; " + body +
        " }";
    TCommand command{"dbus-send",
                     {"--session", "--print-reply", "--dest=org.kde.plasmashell", "/PlasmaShell",
                      "org.kde.PlasmaShell.evaluateScript", "string:" + script},
                     false};
    return RunCommand(command).ExitCode == 0;
}

void ApplyPlasma(const std::string& path, TWallpaperStyle style) {
    // Switches each desktop to the image plugin, then writes Image as a file URI and FillMode into
    // that plugin's General group; the answer is not checked.
    RunPlasmaScript("d.wallpaperPlugin = \"org.kde.image\"; "
                    "d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"]; "
                    "d.writeConfig(\"Image\", " +
                    ScriptString(FileUri(path)) + "); d.writeConfig(\"FillMode\", " +
                    std::to_string(PlasmaFillMode(style)) + ");");
}

bool RemovePlasma() {
    return RunPlasmaScript("d.wallpaperPlugin = \"org.kde.color\";");
}

// ---- Xfce: xfconf-query -------------------------------------------------------------------

const char* XfceChannel = "xfce4-desktop";
const char* XfceImageSuffix = "/last-image";

// The backdrops that have a picture property: one per monitor and workspace. A desktop
// that never had a picture gets the first monitor's first workspace.
std::vector<std::string> XfceBackdrops() {
    // Properties are listed one per line and those ending in /last-image give the backdrops:
    // /backdrop/screen0/monitor0/workspace1/last-image gives
    // /backdrop/screen0/monitor0/workspace1; a line that is only the suffix is not taken.
    TCommandResult listed = RunCommand({"xfconf-query", {"-c", XfceChannel, "-l"}, false});
    std::vector<std::string> backdrops;
    std::istringstream lines(listed.Output);
    std::string line;
    const std::string suffix = XfceImageSuffix;
    while (std::getline(lines, line))
        if (line.size() > suffix.size() && line.ends_with(suffix))
            backdrops.push_back(line.substr(0, line.size() - suffix.size()));
    // Whenever no line matched, the first monitor's first workspace is used so there is always at
    // least one backdrop to write.
    if (backdrops.empty())
        backdrops.push_back("/backdrop/screen0/monitor0/workspace0");
    return backdrops;
}

TCommandResult XfconfSet(const std::string& property, const char* type, const std::string& value) {
    // -n creates the property when it is missing, which the default backdrop needs; -t gives its
    // type.
    return RunCommand({"xfconf-query",
                       {"-c", XfceChannel, "-p", property, "-n", "-t", type, "-s", value},
                       false});
}

// Image styles of the Xfce desktop: 0 none, 1 centred, 2 tiled, 3 stretched.
void ApplyXfce(const std::string& path, TWallpaperStyle style) {
    for (const std::string& backdrop : XfceBackdrops()) {
        // The Xfce style is the enum value plus one: Centered 0 gives 1, Tiled 1 gives 2,
        // Stretched 2 gives 3, so the enumerators must keep their declared values.
        XfconfSet(backdrop + "/image-style", "int", std::to_string(int(style) + 1));
        XfconfSet(backdrop + XfceImageSuffix, "string", path);
    }
}

bool RemoveXfce() {
    bool accepted = true;
    for (const std::string& backdrop : XfceBackdrops())
        accepted = XfconfSet(backdrop + "/image-style", "int", "0").ExitCode == 0 && accepted;
    return accepted;
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TDesktopKind DesktopFromToken(const std::string& token) {
    // Case is ignored: "gnome-classic" becomes GNOME-CLASSIC and matches the GNOME- prefix; Unity,
    // Budgie, Pantheon and Ubuntu all map to Gnome.
    std::string name = Upper(token);
    if (name == "GNOME" || name.starts_with("GNOME-") || name == "UNITY" || name == "BUDGIE" ||
        name == "PANTHEON" || name == "UBUNTU")
        return TDesktopKind::Gnome;
    if (name == "X-CINNAMON" || name == "CINNAMON")
        return TDesktopKind::Cinnamon;
    if (name == "MATE")
        return TDesktopKind::Mate;
    if (name == "KDE")
        return TDesktopKind::Kde;
    if (name == "XFCE")
        return TDesktopKind::Xfce;
    return TDesktopKind::Unknown;
}

} // namespace

TDesktopKind DesktopFromName(const std::string& xdgCurrentDesktop) {
    std::istringstream tokens(xdgCurrentDesktop);
    std::string token;
    // Tokens are tried left to right and the first known one wins: "ubuntu:GNOME" gives Gnome from
    // its first token, "Foo:XFCE" gives Xfce from its second; an empty value gives Unknown.
    while (std::getline(tokens, token, ':')) {
        TDesktopKind kind = DesktopFromToken(token);
        if (kind != TDesktopKind::Unknown)
            return kind;
    }
    return TDesktopKind::Unknown;
}

TDesktopKind CurrentDesktop() {
    // A chosen kind wins; otherwise the environment is read again on every call, and an unset
    // variable counts as empty, giving Unknown.
    TDesktopKind chosen = ChosenDesktop;
    if (chosen != TDesktopKind::Unknown)
        return chosen;
    const char* name = std::getenv("XDG_CURRENT_DESKTOP");
    return DesktopFromName(name ? name : "");
}

void SetDesktopKind(TDesktopKind kind) {
    ChosenDesktop = kind;
}

void ApplyWallpaper(const std::string& path, TWallpaperStyle style) {
    if (path.empty())
        return;
    // GNOME, Cinnamon and MATE share one path that differs only by schema; Unknown does nothing.
    switch (TDesktopKind kind = CurrentDesktop()) {
    case TDesktopKind::Gnome:
    case TDesktopKind::Cinnamon:
    case TDesktopKind::Mate:
        ApplyGsettings(kind, path, style);
        break;
    case TDesktopKind::Kde:
        ApplyPlasma(path, style);
        break;
    case TDesktopKind::Xfce:
        ApplyXfce(path, style);
        break;
    case TDesktopKind::Unknown:
        break;
    }
}

bool RemoveWallpaper() {
    // Unknown, and the return after the switch for a value outside the enumerators, answer false.
    switch (TDesktopKind kind = CurrentDesktop()) {
    case TDesktopKind::Gnome:
    case TDesktopKind::Cinnamon:
    case TDesktopKind::Mate:
        return RemoveGsettings(kind);
    case TDesktopKind::Kde:
        return RemovePlasma();
    case TDesktopKind::Xfce:
        return RemoveXfce();
    case TDesktopKind::Unknown:
        return false;
    }
    return false;
}
