/*
 * The options dialog builds seven tabs of controls plus a catalog page, and FormCreate fills them
 * from IniOptions. OK first checks the port and connection speed; if either fails, it warns, shows
 * that tab and changes nothing. Otherwise every control is copied back and a catalog change is
 * announced. Choosing a storage folder does not wait for OK: the pictures folder is moved and the
 * options are saved at once, so Cancel does not undo it. EngineBoxes_ pairs each engine with its
 * check box, and SESelect keeps at least one box checked.
 */
#include "ui/OptionForm.h"

#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "engines/EngineCatalog.h"
#include "ui/AppMessageBox.h"
#include "ui/CatalogPage.h"
#include "ui/DialogParts.h"
#include "ui/StorageMove.h"
#include "web/SearchControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>
#include <utility>

// Each entry pairs a name with a speed in the KB/s unit shown beside edtConnectSpeed. A negative
// speed marks "Other", which must stay last, because FillConnectType falls back to the last entry.
const TConnectType ConnectTypes[ConnectTypeCount] = {
    {"14.4K Modem", 2}, {"28.8K Modem", 4},     {"33.6K Modem", 5},     {"56K Modem/ISDN", 7},
    {"128K ISDN", 16},  {"256K Cable/DSL", 32}, {"300K Cable/DSL", 38}, {"512K Cable/DSL", 64},
    {"T1", 188},        {"Lan 10M", 1250},      {"Other", -1},
};

// Suggestions for the editable user agent box; any other typed text is also kept on OK.
const char* const UserAgentSuggestions[6] = {
    "Anonymous",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows 98)",
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)",
    "Mozilla/4.0 (compatible; MSIE 5.5; Windows.98)",
    "Mozilla/4.0 (compatible; MSIE 5.5; Windows.NT 5.0)",
    "Kestra",
};

namespace {
// Tab indices in the order the constructor adds the tabs. setCurrentIndex and ReadNumber rely on
// them, so the two orders must match. The Catalog tab, index 7, has no entry.
enum TTab { TabView, TabDownload, TabSlideShow, TabProxy, TabStorage, TabEngines, TabSpeed };

// A fixed size policy keeps the box at its natural width instead of stretching across the form
// row.
QSpinBox* MakeSpin(int low, int high) {
    auto* box = new QSpinBox;
    box->setRange(low, high);
    box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return box;
}

// A spin box with its unit to the right.
QWidget* WithUnit(QWidget* control, const QString& unit) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(control);
    layout->addWidget(new QLabel(unit));
    layout->addStretch();
    return row;
}

// An edit that takes up to five digits.
QLineEdit* MakeDigitsEdit(QObject* parent) {
    auto* edit = new QLineEdit;
    edit->setMaxLength(5);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,5}"), parent));
    return edit;
}

QString Trimmed(const QLineEdit* edit) {
    return edit->text().trimmed();
}
// QString::toStdString encodes as UTF-8, which the std::string options hold.
std::string Utf8(const QString& text) {
    return text.toStdString();
}
} // namespace

// Order matters. The Build* steps create every control, NameAllControls names them, the signals
// are connected, and FormCreate loads the values last.
TfrmOption::TfrmOption(QWidget* parent) : QDialog(parent) {
    setObjectName("frmOption");
    setWindowTitle(tr("Option"));
    // btnStorageDirClick asks for folders only through this function object, which by default
    // opens a directory dialog starting at the given folder.
    ChooseFolder = [this](const QString& start) {
        return QFileDialog::getExistingDirectory(this, tr("Storage Folder"), start);
    };
    pcAll = new QTabWidget;
    // Every tab stays in view: the dialog is as wide as its tab row.
    pcAll->setUsesScrollButtons(false);
    pcAll->addTab(BuildViewTab(), tr("View"));
    pcAll->addTab(BuildDownloadTab(), tr("Download"));
    pcAll->addTab(BuildSlideShowTab(), tr("Slide Show"));
    pcAll->addTab(BuildProxyTab(), tr("Proxy"));
    pcAll->addTab(BuildStorageTab(), tr("Storage"));
    pcAll->addTab(BuildSearchEnginesTab(), tr("Search Engines"));
    pcAll->addTab(BuildSpeedLimitTab(), tr("Speed Limit"));
    CatalogPage = new TCatalogPage;
    pcAll->addTab(CatalogPage, tr("Catalog"));
    // The dialog opens on the Download tab.
    pcAll->setCurrentIndex(TabDownload);
    btnOK = new QPushButton(tr("OK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(tr("Cancel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pcAll);
    layout->addLayout(ButtonRow({btnOK, btnCancel}));
    NameAllControls();

    connect(btnOK, &QPushButton::clicked, this, &TfrmOption::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cbConnectType, &QComboBox::currentIndexChanged, this, &TfrmOption::cbConnectTypeChange);
    connect(btnStorageDir, &QPushButton::clicked, this, &TfrmOption::btnStorageDirClick);
    // clicked fires only on user clicks, not on setChecked. FormCreate's loading and SESelect's
    // re-check therefore never run SESelect.
    for (const auto& [engine, box] : EngineBoxes_)
        connect(box, &QCheckBox::clicked, this, [this, box = box] { SESelect(box); });
    // A toggle enables or disables the whole proxy group. FormCreate still sets it directly,
    // because setChecked to the current value emits nothing.
    connect(cbUseProxy, &QCheckBox::toggled, gbProxy, &QWidget::setEnabled);
    FormCreate();
}

QWidget* TfrmOption::BuildViewTab() {
    // The spin box bounds and the row labels use the same constants, so the ranges shown match the
    // ranges enforced.
    seThumbCount = MakeSpin(1, MaxPicPerPage);
    seThumbWidth = MakeSpin(1, MaxThumbWidth);
    seThumbHeight = MakeSpin(1, MaxThumbHeight);
    cbShowThumbHint = new QCheckBox(tr("Show hint on thumbnail"));
    cbShowPreviewHint = new QCheckBox(tr("Show hint on preview pane"));
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    // The labels carry the same constants that bound the spin boxes.
    form->addRow(QString("Thumbnail per page (1-%1):").arg(MaxPicPerPage), seThumbCount);
    form->addRow(QString("Thumbnail width(1-%1):").arg(MaxThumbWidth),
                 WithUnit(seThumbWidth, tr("pixels")));
    form->addRow(QString("Thumbnail height(1-%1):").arg(MaxThumbHeight),
                 WithUnit(seThumbHeight, tr("pixels")));
    form->addRow(cbShowThumbHint);
    form->addRow(cbShowPreviewHint);
    return page;
}

QWidget* TfrmOption::BuildDownloadTab() {
    sePicInterval = MakeSpin(0, 99);
    sePicTimeout = MakeSpin(1, 999);
    sePicRetryCount = MakeSpin(0, 99);
    seBufferSize = MakeSpin(0, 999);
    seThreadCountPerSearch = MakeSpin(1, 99);
    cbUserAgent = new QComboBox;
    cbUserAgent->setEditable(true);
    // NoInsert keeps typed text out of the suggestion list; OK still reads it through currentText.
    cbUserAgent->setInsertPolicy(QComboBox::NoInsert);
    for (const char* agent : UserAgentSuggestions)
        cbUserAgent->addItem(agent);
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->addRow(tr("Pause between downloads(0-99):"), WithUnit(sePicInterval, tr("seconds")));
    form->addRow(tr("Picture download timeout(1-999):"), WithUnit(sePicTimeout, tr("seconds")));
    form->addRow(tr("Max retries(0-99):"), sePicRetryCount);
    form->addRow(tr("Buffer size(0-999):"), WithUnit(seBufferSize, tr("KB")));
    form->addRow(tr("Max thread count(1-99):"), seThreadCountPerSearch);
    form->addRow(tr("User agent:"), cbUserAgent);
    return page;
}

QWidget* TfrmOption::BuildSlideShowTab() {
    seIntervalSlideShow = MakeSpin(1, 100);
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    form->addRow(tr("Delay(1-100):"), WithUnit(seIntervalSlideShow, tr("seconds")));
    return page;
}

QWidget* TfrmOption::BuildProxyTab() {
    cbUseProxy = new QCheckBox(tr("Use Proxy"));
    edtHost = new QLineEdit;
    // Five digits allow up to 99999; ReadNumber on OK limits the port to 65535.
    edtPort = MakeDigitsEdit(this);
    edtUsername = new QLineEdit;
    edtPasswd = new QLineEdit;
    edtPasswd->setEchoMode(QLineEdit::Password);
    // The proxy's controls are usable only while "Use Proxy" is checked.
    gbProxy = new QGroupBox;
    auto* proxyForm = new QFormLayout(gbProxy);
    proxyForm->addRow(tr("Host:"), edtHost);
    proxyForm->addRow(tr("Port:"), edtPort);
    auto* authentication = new QGroupBox(tr("Authentication(Leave blank if not required)"));
    auto* authenticationForm = new QFormLayout(authentication);
    authenticationForm->addRow(tr("Username:"), edtUsername);
    authenticationForm->addRow(tr("Password:"), edtPasswd);
    proxyForm->addRow(authentication);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(cbUseProxy);
    layout->addWidget(gbProxy);
    layout->addStretch();
    return page;
}

QWidget* TfrmOption::BuildStorageTab() {
    edtStorageDir = new QLineEdit;
    // Read-only, so the folder changes only through the "..." button and AcceptStorageFolder.
    edtStorageDir->setReadOnly(true);
    btnStorageDir = new QPushButton(tr("..."));
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(tr("Storage Folder:")));
    auto* row = new QHBoxLayout;
    row->addWidget(edtStorageDir);
    row->addWidget(btnStorageDir);
    layout->addLayout(row);
    layout->addStretch();
    return page;
}

QWidget* TfrmOption::BuildSearchEnginesTab() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // One box per engine in CurrentEngines() at construction, named "cbEngine_" plus the engine's
    // Name. Engines added later get no box in this dialog.
    for (const TEngineDefinitionPtr& engine : CurrentEngines()->Engines) {
        auto* box = new QCheckBox(QString::fromStdString(engine->Caption));
        box->setObjectName(QString::fromStdString("cbEngine_" + engine->Name));
        EngineBoxes_.emplace_back(engine, box);
        layout->addWidget(box);
    }
    // Some services ask every client for a way to reach its user; the engines whose
    // definitions say so send this address with their requests.
    edtContact = new QLineEdit;
    edtContact->setObjectName("edtContact");
    edtContact->setPlaceholderText(tr("you@example.org"));
    layout->addWidget(new QLabel(tr("Your contact address, for the services that ask for one:")));
    layout->addWidget(edtContact);
    // Off: a search holds each picture once (by address and by content).
    cbKeepEveryResult = new QCheckBox(tr("Keep every result"));
    cbKeepEveryResult->setObjectName("cbKeepEveryResult");
    cbKeepEveryResult->setToolTip(tr("Store every result, even when the search already holds "
                                     "its address or its content"));
    layout->addSpacing(8);
    layout->addWidget(cbKeepEveryResult);
    layout->addStretch();
    return page;
}

// Linear search by engine Name; nullptr when no box has that name.
QCheckBox* TfrmOption::EngineBox(const std::string& name) const {
    for (const auto& [engine, box] : EngineBoxes_)
        if (engine->Name == name)
            return box;
    return nullptr;
}

QWidget* TfrmOption::BuildSpeedLimitTab() {
    cbConnectType = new QComboBox;
    edtConnectSpeed = MakeDigitsEdit(this);
    cbSpeedLimit = new QCheckBox(tr("Download Speed Limit"));
    auto* group = new QGroupBox(tr("Connection Type:"));
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(cbConnectType);
    groupLayout->addWidget(WithUnit(edtConnectSpeed, tr("KB/s")));
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addWidget(cbSpeedLimit);
    layout->addStretch();
    return page;
}

// Gives each control made in the Build* steps its object name. The engine boxes, edtContact and
// cbKeepEveryResult are named where they are built.
void TfrmOption::NameAllControls() {
    NameControls({
        {pcAll, "pcAll"},
        {seThumbCount, "seThumbCount"},
        {seThumbWidth, "seThumbWidth"},
        {seThumbHeight, "seThumbHeight"},
        {cbShowThumbHint, "cbShowThumbHint"},
        {cbShowPreviewHint, "cbShowPreviewHint"},
        {sePicInterval, "sePicInterval"},
        {sePicTimeout, "sePicTimeout"},
        {sePicRetryCount, "sePicRetryCount"},
        {seBufferSize, "seBufferSize"},
        {seThreadCountPerSearch, "seThreadCountPerSearch"},
        {cbUserAgent, "cbUserAgent"},
        {seIntervalSlideShow, "seIntervalSlideShow"},
        {cbUseProxy, "cbUseProxy"},
        {gbProxy, "gbProxy"},
        {edtHost, "edtHost"},
        {edtPort, "edtPort"},
        {edtUsername, "edtUsername"},
        {edtPasswd, "edtPasswd"},
        {edtStorageDir, "edtStorageDir"},
        {btnStorageDir, "btnStorageDir"},
        {cbConnectType, "cbConnectType"},
        {edtConnectSpeed, "edtConnectSpeed"},
        {cbSpeedLimit, "cbSpeedLimit"},
        {btnOK, "btnOK"},
        {btnCancel, "btnCancel"},
    });
}

// Picks the first entry whose speed equals the stored one. For example, a stored 7 selects index 3
// ("56K Modem/ISDN"), and a stored 100 matches none, so the loop stops at index 10, "Other". The
// blocker stops addItem and setCurrentIndex from calling cbConnectTypeChange; FormCreate calls it
// itself afterwards.
void TfrmOption::FillConnectType() {
    const int speed = IniOptions.ConnectSpeed;
    // The first entry with that speed; "Other" (the last) when none has it.
    int chosen = 0;
    while (chosen < ConnectTypeCount - 1 && ConnectTypes[chosen].Speed != speed)
        ++chosen;
    const QSignalBlocker quiet(cbConnectType);
    for (const TConnectType& type : ConnectTypes)
        cbConnectType->addItem(type.Name);
    cbConnectType->setCurrentIndex(chosen);
}

// cbConnectTypeChange runs before the speed edit is filled. It may write the preset's speed, and
// the next line then writes the stored speed, which equals the preset's whenever a preset was
// matched. A nonzero SpeedLimit checks the limit box.
void TfrmOption::FormCreate() {
    FillConnectType();
    cbConnectTypeChange();
    edtConnectSpeed->setText(QString::number(IniOptions.ConnectSpeed));
    cbSpeedLimit->setChecked(IniOptions.SpeedLimit != 0);

    seThumbCount->setValue(IniOptions.PicPerPage);
    seThumbWidth->setValue(IniOptions.ThumbWidth);
    seThumbHeight->setValue(IniOptions.ThumbHeight);
    cbShowThumbHint->setChecked(IniOptions.ShowHintOnThumb);
    cbShowPreviewHint->setChecked(IniOptions.ShowHintOnDemo);
    sePicInterval->setValue(IniOptions.IntervalPerPicDownload);
    sePicTimeout->setValue(IniOptions.PicTimeout);
    sePicRetryCount->setValue(IniOptions.PicRetryCount);
    seBufferSize->setValue(IniOptions.PicBufferSize);
    seThreadCountPerSearch->setValue(IniOptions.MaxThreadCount);
    cbUserAgent->setCurrentText(QString::fromStdString(IniOptions.UserAgent.Get()));
    seIntervalSlideShow->setValue(IniOptions.IntervalSlideShow);
    cbUseProxy->setChecked(IniOptions.Use);
    gbProxy->setEnabled(IniOptions.Use);
    edtHost->setText(QString::fromStdString(IniOptions.Host.Get()));
    edtPort->setText(QString::number(IniOptions.Port));
    edtUsername->setText(QString::fromStdString(IniOptions.User.Get()));
    edtPasswd->setText(QString::fromStdString(IniOptions.Password.Get()));
    edtStorageDir->setText(QString::fromStdString(IniOptions.Dir.Get()));
    for (const auto& [engine, box] : EngineBoxes_)
        box->setChecked(IsEngineOn(*engine));
    edtContact->setText(QString::fromStdString(IniOptions.Contact.Get()));
    cbKeepEveryResult->setChecked(IniOptions.KeepEveryResult);
}

// The speed edit is editable only for "Other" or an empty combo; a preset shows its fixed speed.
// Choosing "T1", for example, disables the edit and shows 188.
void TfrmOption::cbConnectTypeChange() {
    const int index = cbConnectType->currentIndex();
    const bool other = index < 0 || ConnectTypes[index].Speed < 0;
    edtConnectSpeed->setEnabled(other);
    if (!other)
        edtConnectSpeed->setText(QString::number(ConnectTypes[index].Speed));
}

// Runs after the click has changed clicked. If any box is still checked, nothing happens. If the
// click unchecked the last one, the user is warned and that box is checked again.
void TfrmOption::SESelect(QCheckBox* clicked) {
    for (const auto& [engine, box] : EngineBoxes_)
        if (box->isChecked())
            return;
    AppMessage.Warning(this, tr("You must select at least one search engine."));
    clicked->setChecked(true);
}

// Returns the trimmed text as a number from 0 to largest. Otherwise, including empty text, it
// warns, shows tab, and focuses and selects the edit for retyping, returning -1.
int TfrmOption::ReadNumber(QLineEdit* edit, int tab, int largest, const QString& warning) {
    bool readable = false;
    const int value = Trimmed(edit).toInt(&readable);
    if (readable && value >= 0 && value <= largest)
        return value;
    AppMessage.Warning(this, warning);
    pcAll->setCurrentIndex(tab);
    edit->setFocus();
    edit->selectAll();
    return -1;
}

// The port is read first, so when both values are wrong only the port warning shows. The dialog
// stays open after a refusal.
void TfrmOption::btnOKClick() {
    // Both numbers are read before anything is copied, so a refusal changes no option.
    const int port = ReadNumber(edtPort, TabProxy, 65535,
                                tr("Please enter the proxy port as a number from 0 to 65535."));
    if (port < 0)
        return;
    const int connectSpeed = ReadNumber(edtConnectSpeed, TabSpeed, 99999,
                                        tr("Please enter the connection speed in KB/s as a "
                                           "whole number."));
    if (connectSpeed < 0)
        return;
    // Taken before CopyControlsToOptions, whose CatalogPage->ToOptions stores the page's choice,
    // so the comparison sees the location in use until now.
    const TCatalogLocation catalogBefore = CatalogInOptions(IniOptions);
    CopyControlsToOptions(port, connectSpeed);
    TellCatalogChange(catalogBefore);
    accept();
}

// Says nothing when the chosen catalog equals the one before. Otherwise the message names both: a
// server catalog by its description, a local one as this computer's Kestra.mdb.
void TfrmOption::TellCatalogChange(const TCatalogLocation& before) {
    const TCatalogLocation chosen = CatalogPage->Chosen();
    if (chosen == before)
        return;
    auto named = [](const TCatalogLocation& catalog) {
        return catalog.IsServer() ? QString::fromStdString(catalog.Describe())
                                  : tr("this computer's Kestra.mdb");
    };
    AppMessage.Information(
        this,
        tr("Kestra goes on with the catalog it started with until it ends; from its next start "
           "it uses %1.\r\rThe searches and pictures of %2 stay where they are and are not "
           "taken along: to take them, end Kestra and copy the catalog first with kestra "
           "--copy-catalog FROM TO.")
            .arg(named(chosen), named(before)),
        false);
}

// port and connectSpeed come already checked from btnOKClick. SpeedLimit holds the speed while the
// limit box is checked and 0 otherwise: speed 64 with the box checked stores 64, unchecked stores
// 0, and FormCreate reads any nonzero value as checked.
void TfrmOption::CopyControlsToOptions(int port, int connectSpeed) {
    IniOptions.PicPerPage = seThumbCount->value();
    IniOptions.ThumbWidth = seThumbWidth->value();
    IniOptions.ThumbHeight = seThumbHeight->value();
    IniOptions.ShowHintOnThumb = cbShowThumbHint->isChecked();
    IniOptions.ShowHintOnDemo = cbShowPreviewHint->isChecked();
    IniOptions.IntervalPerPicDownload = sePicInterval->value();
    IniOptions.PicTimeout = sePicTimeout->value();
    IniOptions.PicRetryCount = sePicRetryCount->value();
    IniOptions.PicBufferSize = seBufferSize->value();
    IniOptions.MaxThreadCount = seThreadCountPerSearch->value();
    IniOptions.UserAgent = Utf8(cbUserAgent->currentText().trimmed());
    IniOptions.IntervalSlideShow = seIntervalSlideShow->value();
    IniOptions.Use = cbUseProxy->isChecked();
    IniOptions.Host = Utf8(Trimmed(edtHost));
    IniOptions.Port = port;
    IniOptions.User = Utf8(Trimmed(edtUsername));
    IniOptions.Password = Utf8(Trimmed(edtPasswd));
    // The edit already shows any folder that AcceptStorageFolder accepted, so this writes the same
    // value again.
    IniOptions.Dir = Utf8(edtStorageDir->text());
    IniOptions.KeepEveryResult = cbKeepEveryResult->isChecked();
    for (const auto& [engine, box] : EngineBoxes_)
        SwitchEngine(*engine, box->isChecked());
    IniOptions.Contact = Utf8(Trimmed(edtContact));
    IniOptions.ConnectSpeed = connectSpeed;
    IniOptions.SpeedLimit = cbSpeedLimit->isChecked() ? connectSpeed : 0;
    CatalogPage->ToOptions();
}

// A relative path is made absolute against the current directory and cleaned. Parts that do not
// exist yet are set aside from the end until an existing ancestor is found. That ancestor's links
// are resolved, and the missing parts are put back. For example, "/pics/new/sub", where only /pics
// exists and links to /data/pics, gives "/data/pics/new/sub". The walk up stops at "/".
QString NormalisedPath(const QString& path) {
    QString clean =
        QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    // Resolve symbolic links along the part of the path that exists; the rest is appended.
    QStringList missing;
    QString existing = clean;
    while (!QFileInfo::exists(existing) && existing != "/") {
        missing.prepend(QFileInfo(existing).fileName());
        existing = QFileInfo(existing).path();
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    // canonicalFilePath is empty when it cannot resolve, so the cleaned ancestor is kept as is.
    if (resolved.isEmpty())
        resolved = existing;
    for (const QString& part : missing)
        resolved = QDir::cleanPath(resolved + "/" + part);
    return resolved;
}

// True when path is folder itself or lies below it, after normalising both. The trailing "/" in
// the prefix test stops "/pics2" counting as inside "/pics". Only the root "/" already ends with
// one.
bool IsSameOrInside(const QString& path, const QString& folder) {
    const QString outer = NormalisedPath(folder);
    const QString inner = NormalisedPath(path);
    return inner == outer || inner.startsWith(outer.endsWith('/') ? outer : outer + "/");
}

// An empty Dir option means the data location's DataDir.
QString TfrmOption::CurrentStorageFolder() const {
    const std::string dir = IniOptions.Dir.Get();
    return QString::fromStdString(dir.empty() ? CurrentDataLocation().DataDir() : dir);
}

// Refuses while any search runs. Otherwise the chooser reopens after each refused folder, starting
// from the current one, until the user cancels (an empty answer) or a folder is accepted.
void TfrmOption::btnStorageDirClick() {
    if (AnySearchRunning()) {
        AppMessage.Warning(
            this,
            tr("One or more searches is running. You must stop them to change storage folder."));
        return;
    }
    for (;;) {
        const QString chosen = ChooseFolder(CurrentStorageFolder());
        if (chosen.isEmpty() || AcceptStorageFolder(chosen))
            return;
    }
}

// Returns false to reopen the chooser. That covers a path not starting with "/", the current
// folder written another way, and nested roots. A move that was cancelled or failed also returns
// false, after MoveStorageRoot's message.
bool TfrmOption::AcceptStorageFolder(const QString& chosen) {
    if (!chosen.startsWith('/')) {
        AppMessage.Warning(this, tr("Invalid directory."));
        return false;
    }
    const QString current = CurrentStorageFolder();
    // The same folder written another way ("/pics/", "/pics/./", a link to it) is no move.
    if (NormalisedPath(chosen) == NormalisedPath(current))
        return false;
    // A storage root moved into itself, or around itself, would copy over what it deletes.
    const QString oldRoot = NormalisedPath(current) + "/" + StorageSubDir;
    const QString newRoot = NormalisedPath(chosen) + "/" + StorageSubDir;
    if (IsSameOrInside(newRoot, oldRoot) || IsSameOrInside(oldRoot, newRoot)) {
        AppMessage.Warning(this, tr("Invalid directory."));
        return false;
    }
    if (!MoveStorageRoot(oldRoot, newRoot))
        return false;
    // The new folder is saved straight away, not on OK, because the pictures have already moved. A
    // save error is shown, but true is still returned, since the move stands.
    IniOptions.Dir = Utf8(QDir::cleanPath(chosen));
    edtStorageDir->setText(QDir::cleanPath(chosen));
    try {
        SaveOptions();
    } catch (const std::exception& error) {
        AppMessage.Error(this, QString::fromStdString(error.what()));
    }
    return true;
}

// True when there was nothing to move or the move finished. After a cancel or a failure it shows
// why and returns false, so the old folder stays in the options.
bool TfrmOption::MoveStorageRoot(const QString& oldRoot, const QString& newRoot) {
    // Nothing downloaded yet: there is nothing to move, only the folder to remember.
    if (!QFileInfo(oldRoot).isDir())
        return true;
    switch (MoveStorageRootInBackground(this, oldRoot, newRoot)) {
    case TMoveResult::Moved:
        return true;
    case TMoveResult::Cancelled:
        AppMessage.Information(
            this, tr("The move was cancelled. The pictures stay in %1.").arg(oldRoot), false);
        break;
    case TMoveResult::Failed:
        AppMessage.Error(
            this,
            tr("The pictures could not be moved to %1. They stay in %2.").arg(newRoot, oldRoot));
        break;
    }
    return false;
}
