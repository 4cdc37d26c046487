/*
 * Tests the shell helpers: TShellUtil's request checks, opening and editing a path through the
 * desktop, expanding desktop-entry Exec lines, naming the desktop and the commands that set or
 * remove its wallpaper, file lists for the clipboard, choosing a picture's file, and copying or
 * moving download folders. Nothing reaches the real desktop: the ShellUtil fixture routes URL
 * opening to a TUrlRecorder, and a TRecordingRunner takes over the global command runner for its
 * lifetime. Tests that set the global desktop kind or IniOptions.Dir reset them before they end.
 * The DirCopy tests snapshot trees with TreeOf and compare them after each copy or move.
 */
#include "desktop/ShellUtil.h"
#include "GuiApplication.h"
#include "TempDir.h"
#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "core/PictureInfo.h"
#include "desktop/CommandRunner.h"
#include "desktop/DesktopEditor.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMimeData>
#include <QObject>
#include <QUrl>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Stands in for the desktop's URL opener: records every URL handed over.
class TUrlRecorder : public QObject {
    Q_OBJECT
public:
    // URLs in the order the desktop was asked to open them; tests clear it before each case.
    std::vector<QUrl> Urls;
public slots:
    // QDesktopServices calls the handler by the method name given to setUrlHandler, so this must
    // stay a slot named "open".
    void open(const QUrl& url) { Urls.push_back(url); }
};

// Records the commands that would change the desktop; answers with a chosen exit code and,
// for the Xfce property list, a chosen output.
class TRecordingRunner {
public:
    // Installs a lambda that captures this into the global command runner; a second
    // TRecordingRunner replaces the first, so tests create one at a time.
    TRecordingRunner() {
        SetCommandRunner([this](const TCommand& command) {
            Commands.push_back(command);
            TCommandResult result;
            // ExitCode is read at call time, so a test can change it after construction, as
            // RemoveAnswersWhatTheDesktopSaid does.
            result.ExitCode = ExitCode;
            // Only the Xfce listing call (last argument "-l") gets output; every other command
            // answers with empty output.
            if (command.Program == "xfconf-query" && command.Arguments.back() == "-l")
                result.Output = XfceProperties;
            return result;
        });
    }
    // Clears the runner so no later call writes into a destroyed object.
    ~TRecordingRunner() { SetCommandRunner({}); }

    std::vector<TCommand> Commands;
    int ExitCode = 0;
    // Newline-separated property paths, as the listing command would print them.
    std::string XfceProperties;
};

TCommand Gsettings(const char* schema, const char* key, const std::string& value) {
    return {"gsettings", {"set", schema, key, value}, false};
}

// -n lets the property be created when it does not exist yet, -t gives its type and -s its value.
TCommand Xfconf(const std::string& property, const char* type, const std::string& value) {
    return {"xfconf-query",
            {"-c", "xfce4-desktop", "-p", property, "-n", "-t", type, "-s", value},
            false};
}

// Wraps body in a loop over every Plasma desktop and sends it through dbus-send; the "string:"
// prefix is dbus-send's notation for a string argument.
TCommand PlasmaScript(const std::string& body) {
    return {"dbus-send",
            {"--session", "--print-reply", "--dest=org.kde.plasmashell", "/PlasmaShell",
             "org.kde.PlasmaShell.evaluateScript",
             "string:var all = desktops(); for (var i = 0; i < all.length; i++) { var d = "
             "all[i]; " +
                 body + " }"},
            false};
}

// Brackets each argument so empty arguments and embedded spaces show up in failure messages.
std::string Describe(const std::vector<TCommand>& commands) {
    std::string text;
    for (const TCommand& c : commands) {
        text += c.Program;
        for (const std::string& a : c.Arguments)
            text += " [" + a + "]";
        text += c.Detached ? " (detached)\n" : "\n";
    }
    return text;
}

// Creates parent folders first so tests can write deep paths such as "9/deep/er/b.png" in one
// call; ASSERT_ macros need a void function.
void Write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(WriteWholeFile(path.string(), content)) << path;
}

// Every regular file below root with its content, by relative path.
std::map<std::string, std::string> TreeOf(const fs::path& root) {
    std::map<std::string, std::string> tree;
    // A missing root gives an empty map, the same as an empty folder.
    if (!fs::exists(root))
        return tree;
    // The iterator does not descend through directory links by default, so a link to a folder
    // appears once, with its target, not with the contents behind it.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string relative = fs::relative(entry.path(), root).string();
        // Links are checked first because is_regular_file and is_directory follow them. Folders
        // get a trailing "/" key with empty content so empty folders count; other entry kinds,
        // such as FIFOs, are left out.
        if (entry.is_symlink())
            tree[relative] = "-> " + fs::read_symlink(entry.path()).string();
        else if (entry.is_regular_file())
            tree[relative] = ReadWholeFile(entry.path().string());
        else if (entry.is_directory())
            tree[relative + "/"] = "";
    }
    return tree;
}

class ShellUtil : public ::testing::Test {
protected:
    void SetUp() override {
        // The clipboard and QDesktopServices need a GUI application object.
        ASSERT_NE(EnsureGuiApplication(), nullptr);
        SetTraceSink([](const std::string&) {});
        // Handlers for all four schemes the tests open, so Open never launches a real program.
        for (const char* scheme : {"file", "http", "https", "mailto"})
            QDesktopServices::setUrlHandler(scheme, &Opened, "open");
        // Editor lookup reads only this temporary folder, so editors installed on the machine
        // cannot change the results.
        SetApplicationDirs({Dir.File("applications")});
    }
    void TearDown() override {
        for (const char* scheme : {"file", "http", "https", "mailto"})
            QDesktopServices::unsetUrlHandler(scheme);
        // Undoes SetUp and resets the desktop kind, which several tests set globally.
        SetApplicationDirs({});
        SetDesktopKind(TDesktopKind::Unknown);
        SetTraceSink({});
    }

    TTempDir Dir;
    TUrlRecorder Opened;
};

} // namespace

TEST_F(ShellUtil, RequestNeedsHandleAndName) {
    struct Case {
        TWindowHandle Handle;
        std::string Name;
    } refused[] = {{0, "/tmp"}, {1, ""}, {0, ""}};
    // A try block instead of EXPECT_THROW so the message can be checked too: a zero handle, an
    // empty name, or both, all give the same message.
    for (const Case& c : refused) {
        try {
            TShellUtil request(c.Handle, c.Name);
            ADD_FAILURE() << "accepted " << c.Handle << " " << c.Name;
        } catch (const TShellException& error) {
            EXPECT_STREQ(error.what(), "Handle or PrgName is Null");
        }
    }
    TShellUtil request(42, "/tmp");
    EXPECT_THROW(request.SetPrgName(""), TShellException);
    EXPECT_THROW(request.SetHandle(0), TShellException);
    // Repeats the refused call to read its message; the setters have messages of their own, unlike
    // the constructor.
    try {
        request.SetPrgName("");
    } catch (const TShellException& error) {
        EXPECT_STREQ(error.what(), "The Name should not Null");
    }
    try {
        request.SetHandle(0);
    } catch (const TShellException& error) {
        EXPECT_STREQ(error.what(), "The Handle should not Null");
    }
    // Refused setters leave the earlier handle and name in place.
    EXPECT_EQ(request.Handle(), 42u);
    EXPECT_EQ(request.PrgName(), "/tmp");
}

TEST_F(ShellUtil, OpenHandsTheDesktopAUrl) {
    struct Case {
        std::string Name;
        QString Url;
    } cases[] = {
        {"/pics/kestra-download/7/", "file:///pics/kestra-download/7/"},
        {"/pics/a b#1.jpg", "file:///pics/a%20b%231.jpg"},
        {"http://www.example.com/page.htm?x=1", "http://www.example.com/page.htm?x=1"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"someone@example.com", "mailto:someone@example.com"},
    };
    // Plain paths become file URLs with spaces and "#" percent-encoded (an unescaped "#" would
    // start a fragment); web URLs pass unchanged and a bare address gains "mailto:". Comparing
    // FullyEncoded strings checks the escaping itself.
    for (const Case& c : cases) {
        Opened.Urls.clear();
        TShellUtil(1, c.Name).Open();
        ASSERT_EQ(Opened.Urls.size(), 1u) << c.Name;
        EXPECT_EQ(Opened.Urls[0].toString(QUrl::FullyEncoded), c.Url) << c.Name;
    }
}

// Edit starts the first installed editor registered for the type, with the file in its
// command line; a type without an editor is opened instead.
TEST_F(ShellUtil, EditStartsTheEditorOrOpens) {
    fs::path apps = Dir.File("applications");
    auto entry = [](const char* categories, const char* exec, const char* extra = "") {
        return std::string("[Desktop Entry]\nType=Application\nName=Paint\n") +
               "MimeType=image/jpeg;image/png;\nCategories=" + categories + "\nExec=" + exec +
               "\n" + extra;
    };
    // A viewer, a hidden entry, a missing program and an entry for another type are all written
    // before the one expected to win.
    Write(apps / "a-viewer.desktop", entry("Graphics;Viewer;", "true %f"));
    Write(apps / "b-hidden.desktop", entry("Graphics;2DGraphics;", "true %f", "NoDisplay=true\n"));
    Write(apps / "c-missing.desktop", entry("Graphics;", "kestra-no-such-program %f"));
    // The Categories line in the action group sits before the entry group, and this entry's
    // MimeType lists only text/plain.
    Write(apps / "d-other.desktop",
          "[Desktop Action x]\nCategories=Graphics;\n[Desktop Entry]\nType=Application\n"
          "MimeType=text/plain;\nCategories=Graphics;\nExec=true %f\n");
    // In a subfolder, so the folder is searched recursively; the quoted "My Arg" must arrive as
    // one argument.
    Write(apps / "sub/e-paint.desktop",
          entry("Graphics;2DGraphics;RasterGraphics;", "true --new \"My Arg\" %U"));
    std::string jpeg = Dir.File("pic 1.jpg");
    std::string gif = Dir.File("pic.gif");
    Write(jpeg, "x");
    Write(gif, "x");

    TRecordingRunner runner;
    TShellUtil(1, jpeg).Edit();
    QString uri = QUrl::fromLocalFile(QString::fromStdString(jpeg)).toString(QUrl::FullyEncoded);
    // Only e-paint is started; %U becomes the file URI with the space encoded, and the editor runs
    // detached.
    std::vector<TCommand> expected = {{"true", {"--new", "My Arg", uri.toStdString()}, true}};
    EXPECT_EQ(runner.Commands, expected) << Describe(runner.Commands);
    EXPECT_TRUE(Opened.Urls.empty());

    runner.Commands.clear();
    // No entry lists image/gif, so the file goes to the desktop's opener instead.
    TShellUtil(1, gif).Edit();
    EXPECT_TRUE(runner.Commands.empty()) << Describe(runner.Commands);
    ASSERT_EQ(Opened.Urls.size(), 1u);
    EXPECT_EQ(Opened.Urls[0], QUrl::fromLocalFile(QString::fromStdString(gif)));
}

TEST(DesktopEditor, ExecLines) {
    TDesktopEntry entry;
    entry.Name = "Paint";
    entry.Icon = "paint";
    entry.FilePath = "/apps/paint.desktop";
    struct Case {
        const char* Exec;
        std::vector<std::string> Command;
    } cases[] = {
        {"paint %f", {"paint", "/p/a b.jpg"}},
        {"paint %U", {"paint", "file:///p/a%20b.jpg"}},
        {"paint --file=%f", {"paint", "--file=/p/a b.jpg"}},
        {"paint %i --name=%c %k 100%% %F",
         {"paint", "--icon", "paint", "--name=Paint", "/apps/paint.desktop", "100%", "/p/a b.jpg"}},
        {"\"/opt/my paint/run\" -x", {"/opt/my paint/run", "-x", "/p/a b.jpg"}},
        {"paint \"quoted \\\"%f\\\" stays\" %f", {"paint", "quoted \"%f\" stays", "/p/a b.jpg"}},
        {"paint %d %D %n %N %v %m %f", {"paint", "/p/a b.jpg"}},
        {"paint \"unterminated", {}},
        {"", {}},
    };
    // Expectations follow the Desktop Entry Exec rules: %i expands to "--icon" plus Icon, %c to
    // Name, %k to FilePath, "%%" to "%"; the file is appended when no file code is present; codes
    // inside quotes stay literal; %d %D %n %N %v %m are dropped; an unterminated quote or an empty
    // line gives no command.
    for (const Case& c : cases) {
        entry.Exec = c.Exec;
        EXPECT_EQ(ExecCommandLine(entry, "/p/a b.jpg"), c.Command) << c.Exec;
    }
}

TEST(Wallpaper, DesktopNames) {
    struct Case {
        const char* Name;
        TDesktopKind Kind;
    } cases[] = {
        {"GNOME", TDesktopKind::Gnome},
        {"ubuntu:GNOME", TDesktopKind::Gnome},
        {"GNOME-Flashback:GNOME", TDesktopKind::Gnome},
        {"Budgie:GNOME", TDesktopKind::Gnome},
        {"X-Cinnamon", TDesktopKind::Cinnamon},
        {"MATE", TDesktopKind::Mate},
        {"KDE", TDesktopKind::Kde},
        {"XFCE", TDesktopKind::Xfce},
        {"LXQt", TDesktopKind::Unknown},
        {"", TDesktopKind::Unknown},
    };
    // Names are colon-separated lists as in XDG_CURRENT_DESKTOP; any GNOME element selects Gnome.
    for (const Case& c : cases)
        EXPECT_EQ(DesktopFromName(c.Name), c.Kind) << c.Name;
}

// The exact commands per desktop and style. The whole sequence runs each time, also for
// the picture that is the wallpaper already.
TEST(Wallpaper, ApplyCommands) {
    // The apostrophe and space test both quoting layers: the space is percent-encoded in URIs and
    // the apostrophe backslash-escaped inside the single-quoted value.
    const std::string path = "/pics/it's 1.jpg";
    const std::string uri = "'file:///pics/it\\'s%201.jpg'";
    const char* gnome = "org.gnome.desktop.background";
    const char* cinnamon = "org.cinnamon.desktop.background";
    struct Case {
        TDesktopKind Kind;
        TWallpaperStyle Style;
        std::vector<TCommand> Commands;
    } cases[] = {
        {TDesktopKind::Gnome,
         TWallpaperStyle::Centered,
         {Gsettings(gnome, "picture-options", "centered"), Gsettings(gnome, "picture-uri", uri),
          Gsettings(gnome, "picture-uri-dark", uri)}},
        {TDesktopKind::Gnome,
         TWallpaperStyle::Tiled,
         {Gsettings(gnome, "picture-options", "wallpaper"), Gsettings(gnome, "picture-uri", uri),
          Gsettings(gnome, "picture-uri-dark", uri)}},
        {TDesktopKind::Cinnamon,
         TWallpaperStyle::Stretched,
         {Gsettings(cinnamon, "picture-options", "stretched"),
          Gsettings(cinnamon, "picture-uri", uri)}},
        {TDesktopKind::Mate,
         TWallpaperStyle::Centered,
         {Gsettings("org.mate.background", "picture-options", "centered"),
          Gsettings("org.mate.background", "picture-filename", "'/pics/it\\'s 1.jpg'")}},
        {TDesktopKind::Kde,
         TWallpaperStyle::Tiled,
         {PlasmaScript("d.wallpaperPlugin = \"org.kde.image\"; d.currentConfigGroup = "
                       "[\"Wallpaper\", \"org.kde.image\", \"General\"]; d.writeConfig(\"Image\", "
                       "\"file:///pics/it's%201.jpg\"); d.writeConfig(\"FillMode\", 3);")}},
        {TDesktopKind::Unknown, TWallpaperStyle::Centered, {}},
    };
    for (const Case& c : cases) {
        SetDesktopKind(c.Kind);
        // Pins the environment to a desktop with no wallpaper support, so the Unknown case does
        // not depend on the desktop the tests run under.
        if (c.Kind == TDesktopKind::Unknown)
            setenv("XDG_CURRENT_DESKTOP", "LXQt", 1);
        TRecordingRunner runner;
        ApplyWallpaper(path, c.Style);
        // Called twice with the same picture: the second call must send the whole sequence again,
        // so the expected list is doubled.
        ApplyWallpaper(path, c.Style);
        std::vector<TCommand> twice = c.Commands;
        twice.insert(twice.end(), c.Commands.begin(), c.Commands.end());
        EXPECT_EQ(runner.Commands, twice) << Describe(runner.Commands);
        runner.Commands.clear();
        // An empty path sends nothing for any desktop.
        ApplyWallpaper("", c.Style);
        EXPECT_TRUE(runner.Commands.empty()) << "an empty path does nothing";
    }
    // Restores the environment and the global kind for later tests.
    unsetenv("XDG_CURRENT_DESKTOP");
    SetDesktopKind(TDesktopKind::Unknown);
}

// Xfce: every backdrop that has a picture property gets the style, then the picture; a
// desktop without any gets the first monitor's first workspace.
TEST(Wallpaper, XfceBackdrops) {
    SetDesktopKind(TDesktopKind::Xfce);
    TRecordingRunner runner;
    // Two workspaces carry last-image; the color-style of the first must not add a third backdrop,
    // and non-backdrop properties are ignored.
    runner.XfceProperties = "/backdrop/screen0/monitorVGA-1/workspace0/color-style\n"
                            "/backdrop/screen0/monitorVGA-1/workspace0/last-image\n"
                            "/backdrop/screen0/monitorHDMI-2/workspace1/last-image\n"
                            "/desktop-icons/style\n";
    ApplyWallpaper("/pics/a.jpg", TWallpaperStyle::Stretched);
    TCommand list{"xfconf-query", {"-c", "xfce4-desktop", "-l"}, false};
    std::string vga = "/backdrop/screen0/monitorVGA-1/workspace0";
    std::string hdmi = "/backdrop/screen0/monitorHDMI-2/workspace1";
    // The listing comes first, then style before picture for each backdrop; Stretched is written
    // as 3.
    std::vector<TCommand> expected = {
        list,
        Xfconf(vga + "/image-style", "int", "3"),
        Xfconf(vga + "/last-image", "string", "/pics/a.jpg"),
        Xfconf(hdmi + "/image-style", "int", "3"),
        Xfconf(hdmi + "/last-image", "string", "/pics/a.jpg"),
    };
    EXPECT_EQ(runner.Commands, expected) << Describe(runner.Commands);

    runner.Commands.clear();
    // With no backdrop listed, removal falls back to monitor0/workspace0 and writes style 0.
    runner.XfceProperties = "";
    EXPECT_TRUE(RemoveWallpaper());
    std::string first = "/backdrop/screen0/monitor0/workspace0";
    expected = {list, Xfconf(first + "/image-style", "int", "0")};
    EXPECT_EQ(runner.Commands, expected) << Describe(runner.Commands);
    SetDesktopKind(TDesktopKind::Unknown);
}

TEST(Wallpaper, RemoveAnswersWhatTheDesktopSaid) {
    struct Case {
        TDesktopKind Kind;
        int ExitCode;
        bool Answer;
        std::vector<TCommand> Commands;
    } cases[] = {
        {TDesktopKind::Gnome,
         0,
         true,
         {Gsettings("org.gnome.desktop.background", "picture-options", "none")}},
        {TDesktopKind::Gnome,
         1,
         false,
         {Gsettings("org.gnome.desktop.background", "picture-options", "none")}},
        {TDesktopKind::Mate,
         0,
         true,
         {Gsettings("org.mate.background", "picture-options", "none")}},
        {TDesktopKind::Kde, 0, true, {PlasmaScript("d.wallpaperPlugin = \"org.kde.color\";")}},
        {TDesktopKind::Kde, 1, false, {PlasmaScript("d.wallpaperPlugin = \"org.kde.color\";")}},
    };
    for (const Case& c : cases) {
        SetDesktopKind(c.Kind);
        TRecordingRunner runner;
        runner.ExitCode = c.ExitCode;
        // The answer follows the runner's exit code: 0 gives true, 1 gives false, for the same
        // commands.
        EXPECT_EQ(RemoveWallpaper(), c.Answer);
        EXPECT_EQ(runner.Commands, c.Commands) << Describe(runner.Commands);
    }
    SetDesktopKind(TDesktopKind::Unknown);
}

// Three paths: the URI list, the GNOME list ("copy" and one URI a line) and plain text;
// the clipboard then holds them.
TEST_F(ShellUtil, ClipboardFileList) {
    std::vector<std::string> paths = {"/pics/1.jpg", "/pics/two words.png", "/pics/3#.gif"};
    std::unique_ptr<QMimeData> data(MakeFileListMimeData(paths));
    QList<QUrl> urls = {QUrl("file:///pics/1.jpg"), QUrl("file:///pics/two%20words.png"),
                        QUrl("file:///pics/3%23.gif")};
    EXPECT_EQ(data->urls(), urls);
    // text/uri-list lines end in CRLF as that format requires; the GNOME list starts with "copy"
    // and has no trailing newline.
    EXPECT_EQ(data->data("text/uri-list"),
              "file:///pics/1.jpg\r\nfile:///pics/two%20words.png\r\nfile:///pics/3%23.gif\r\n");
    EXPECT_EQ(data->data("x-special/gnome-copied-files"),
              "copy\nfile:///pics/1.jpg\nfile:///pics/two%20words.png\nfile:///pics/3%23.gif");
    // Plain text keeps the paths unescaped, one per line, each newline-terminated.
    EXPECT_EQ(data->text(), "/pics/1.jpg\n/pics/two words.png\n/pics/3#.gif\n");

    ASSERT_TRUE(CopyFilesToClipboard(paths));
    const QMimeData* pasted = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->urls(), urls);
    EXPECT_EQ(pasted->data("x-special/gnome-copied-files"),
              data->data("x-special/gnome-copied-files"));

    // An empty list still succeeds and leaves only the "copy" line.
    ASSERT_TRUE(CopyFilesToClipboard({}));
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->data("x-special/gnome-copied-files"),
              "copy");
}

// The source file when usable, else the thumbnail file, else nothing.
TEST_F(ShellUtil, GetPicFileChoosesAUsableFile) {
    // SrcPicPath and ThumbPath build paths below this folder, so each case removes kestra-download
    // under it first.
    IniOptions.Dir = Dir.Path();
    TPictureInfo record;
    record.SearchId = 7;
    record.PictureId = 123;
    record.SetThumbType("JPG");
    record.SaveAs = "a.jpg";
    std::string source = record.SrcPicPath(), thumb = record.ThumbPath();
    struct Case {
        const char* What;
        const char* Source; // nullptr: no file; "/": a folder of that name
        const char* Thumb;
        bool ExpectSource, ExpectThumb;
    } cases[] = {
        {"both usable", "src", "thumb", true, false},
        {"source empty", "", "thumb", false, true},
        {"source missing", nullptr, "thumb", false, true},
        {"source a folder", "/", "thumb", false, true},
        {"neither", nullptr, "", false, false},
    };
    // An empty source file or a folder where the source should be counts as unusable, and the
    // thumbnail is chosen.
    for (const Case& c : cases) {
        fs::remove_all(Dir.File("kestra-download"));
        if (c.Source && std::string(c.Source) == "/")
            fs::create_directories(source);
        else if (c.Source)
            Write(source, c.Source);
        if (c.Thumb)
            Write(thumb, c.Thumb);
        std::string expected = c.ExpectSource ? source : c.ExpectThumb ? thumb : "";
        EXPECT_EQ(GetPicFile(record), expected) << c.What;
    }
    // Empty paths and folders cannot be opened; a file with content can.
    EXPECT_FALSE(CanOpenFile(""));
    EXPECT_FALSE(CanOpenFile(Dir.Path()));
    EXPECT_TRUE(CanOpenFile(thumb));
    // Reset, because IniOptions is global.
    IniOptions.Dir = "";
}

class DirCopy : public ::testing::Test {
protected:
    void SetUp() override {
        SetTraceSink([](const std::string&) {});
        Source = fs::path(Dir.Path()) / "old" / "kestra-download";
        Write(Source / "7/a.jpg", "picture a");
        Write(Source / "7/thumbnails/1.JPG", "thumb 1");
        Write(Source / "9/deep/er/b.png", "picture b");
        fs::create_directories(Source / "empty");
        // Backdates a.jpg by 48 hours so the source's copy is older than any file a test writes
        // later.
        fs::last_write_time(Source / "7/a.jpg",
                            fs::last_write_time(Source / "7/a.jpg") - std::chrono::hours(48));
        // Snapshot taken after the tree is complete; tests compare sources against it.
        Original = TreeOf(Source);
    }
    void TearDown() override { SetTraceSink({}); }

    TTempDir Dir;
    fs::path Source;
    std::map<std::string, std::string> Original;
};

TEST_F(DirCopy, CopiesEveryLevelAndKeepsExistingFiles) {
    fs::path target = fs::path(Dir.Path()) / "new" / "kestra-download";
    Write(target / "7/a.jpg", "the destination's own a");
    // A trailing slash on the source is accepted; the destination's existing a.jpg must survive
    // the copy unchanged.
    ASSERT_TRUE(CopyDir(Source.string() + "/", target.string()));
    std::map<std::string, std::string> expected = Original;
    expected["7/a.jpg"] = "the destination's own a";
    EXPECT_EQ(TreeOf(target), expected);
    EXPECT_EQ(TreeOf(Source), Original) << "a copy leaves its source alone";
    fs::path copied = target / "7/thumbnails/1.JPG";
    // Copied files keep their modification time.
    EXPECT_EQ(fs::last_write_time(copied), fs::last_write_time(Source / "7/thumbnails/1.JPG"));
}

TEST_F(DirCopy, RefusesUnusablePaths) {
    // Empty paths give false, while a missing source throws EFileError instead.
    EXPECT_FALSE(CopyDir("", Dir.File("x")));
    EXPECT_FALSE(CopyDir(Source.string(), ""));
    EXPECT_THROW(CopyDir(Dir.File("missing"), Dir.File("x")), EFileError);
    EXPECT_THROW(MoveDir(Dir.File("missing"), Dir.File("x")), EFileError);
    struct Case {
        const char* What;
        fs::path Destination;
    } cases[] = {
        {"itself", Source},
        {"itself with a trailing slash", Source.string() + "/"},
        {"itself through ..", Source / "7" / ".."},
        {"its own subfolder", Source / "9" / "kestra-download"},
        {"a folder that holds it", Source.parent_path()},
    };
    // Destinations equal to the source in any spelling, inside it, or holding it are refused by
    // both copy and move, and the source is left untouched.
    for (const Case& c : cases) {
        EXPECT_FALSE(CopyDir(Source.string(), c.Destination.string())) << c.What;
        EXPECT_FALSE(MoveDir(Source.string(), c.Destination.string())) << c.What;
        EXPECT_EQ(TreeOf(Source), Original) << c.What;
    }
}

// A move into a new folder, and a move into an existing folder (copied file by file), both
// leave everything at the destination and nothing at the source.
TEST_F(DirCopy, MovesWholeTrees) {
    // Both a fresh destination and one holding another search's folder; SetUp rebuilds Source and
    // Original for the next round.
    for (bool existing : {false, true}) {
        fs::path target =
            fs::path(Dir.Path()) / (existing ? "existing" : "fresh") / "kestra-download";
        if (existing)
            Write(target / "5/other.jpg", "another search");
        ASSERT_TRUE(MoveDir(Source.string(), target.string())) << existing;
        std::map<std::string, std::string> expected = Original;
        if (existing) {
            expected["5/"] = "";
            expected["5/other.jpg"] = "another search";
        }
        // Existing destination content is kept next to the moved tree.
        EXPECT_EQ(TreeOf(target), expected) << existing;
        EXPECT_FALSE(fs::exists(Source)) << existing;
        // Put the tree back for the next round.
        SetUp();
    }
}

// When anything cannot be copied, the move takes its copies back: the source stays whole
// and the destination is as it was.
TEST_F(DirCopy, FailedMoveLosesNothing) {
    // Each case makes one entry fail partway through the move.
    struct Case {
        const char* What;
        std::function<void(const fs::path& source, const fs::path& target)> Prepare;
    } cases[] = {
        {"the destination holds a file of the same name",
         [](const fs::path&, const fs::path& target) {
             Write(target / "9/deep/er/b.png", "the destination's own b");
         }},
        {"the destination holds a file where the source has a folder",
         [](const fs::path&, const fs::path& target) { Write(target / "9", "a file"); }},
        {"a source entry that is not a file",
         [](const fs::path& source, const fs::path& target) {
             fs::create_directories(target);
             // A FIFO is neither a regular file nor a folder, so the move cannot copy it.
             ASSERT_EQ(mkfifo((source / "9/fifo").c_str(), 0600), 0);
         }},
    };
    int round = 0;
    for (const Case& c : cases) {
        // A separate destination per round, so one case's leftovers cannot affect the next.
        fs::path target = fs::path(Dir.Path()) / ("target" + std::to_string(++round)) / "k";
        c.Prepare(Source, target);
        // Snapshots after Prepare, so the expected state includes what the case added.
        std::map<std::string, std::string> sourceBefore = TreeOf(Source);
        std::map<std::string, std::string> targetBefore = TreeOf(target);
        EXPECT_FALSE(MoveDir(Source.string(), target.string())) << c.What;
        EXPECT_EQ(TreeOf(Source), sourceBefore) << c.What;
        EXPECT_EQ(TreeOf(target), targetBefore) << c.What;
        // Only the third case makes a FIFO; for the others remove finds nothing and returns false.
        fs::remove(Source / "9/fifo");
    }
}

// A move with progress is asked before every file with the bytes copied so far out of all;
// cancelling at any file takes the copies back, and a move that was not cancelled is whole.
TEST_F(DirCopy, ProgressReportsAndCancelLeavesEverythingInPlace) {
    // The byte lengths of "picture a", "thumb 1" and "picture b": 9 + 7 + 9 = 25.
    const uint64_t allBytes = 9 + 7 + 9; // a.jpg, 1.JPG, b.png
    // The callback refuses on its cancelAt-th call; 0 never refuses and runs last because that
    // round really moves Source away.
    for (int cancelAt : {1, 2, 3, 0}) {
        fs::path target = fs::path(Dir.Path()) / ("t" + std::to_string(cancelAt)) / "k";
        // An existing destination makes the move copy file by file, which is where progress is
        // reported.
        Write(target / "5/other.jpg", "another search"); // existing: the copy path runs
        const std::map<std::string, std::string> targetBefore = TreeOf(target);
        std::vector<uint64_t> asked;
        const TMoveResult result =
            MoveDir(Source.string(), target.string(), [&](uint64_t copied, uint64_t total) {
                EXPECT_EQ(total, allBytes);
                asked.push_back(copied);
                return int(asked.size()) != cancelAt;
            });
        if (cancelAt == 0) {
            EXPECT_EQ(result, TMoveResult::Moved);
            EXPECT_EQ(asked.size(), 3u);
            EXPECT_FALSE(fs::exists(Source));
            break;
        }
        EXPECT_EQ(result, TMoveResult::Cancelled) << cancelAt;
        EXPECT_EQ(asked.size(), size_t(cancelAt)) << "nothing is asked after a cancel";
        // The first question comes before any byte is copied, so it reports 0 of 25.
        EXPECT_EQ(asked.front(), 0u);
        // After a cancel the source must equal Original, which also lets the next round reuse it.
        EXPECT_EQ(TreeOf(Source), Original) << cancelAt;
        EXPECT_EQ(TreeOf(target), targetBefore) << cancelAt;
    }
}

TEST_F(DirCopy, LinksMoveAsLinks) {
    fs::path outside = fs::path(Dir.Path()) / "outside";
    Write(outside / "kept.jpg", "kept");
    // A link to a folder outside the tree, to check that the link moves without the files behind
    // it.
    fs::create_directory_symlink(outside, Source / "link");
    fs::path target = fs::path(Dir.Path()) / "new" / "k";
    fs::create_directories(target); // existing: the copy path runs
    ASSERT_TRUE(MoveDir(Source.string(), target.string()));
    EXPECT_TRUE(fs::is_symlink(target / "link"));
    // The moved link keeps its target, and the file it points at stays where it was.
    EXPECT_EQ(fs::read_symlink(target / "link"), outside);
    EXPECT_EQ(ReadWholeFile((outside / "kept.jpg").string()), "kept");
}

#include "ShellUtilTest.moc"
