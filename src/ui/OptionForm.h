#pragma once
#include <string>
#include <utility>
#include <vector>
// "Option": the options dialog. It copies the options into its controls when it is made and
// back when the user presses OK; the caller saves and applies them. A change of the
// catalog takes effect at the next start. Only a change of the storage folder takes effect
// at once: the pictures are moved and the options saved before
// the dialog closes, so the change survives "Cancel".
#include "core/CatalogLocation.h"
#include "engines/EngineDefinition.h"

#include <QDialog>
#include <QString>
#include <functional>

class QCheckBox;
class QComboBox;
class TCatalogPage;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

// A connection type of the speed list and its speed in KB/s; "Other" has none.
struct TConnectType {
    const char* Name;
    int Speed;
};
inline constexpr int ConnectTypeCount = 11;
extern const TConnectType ConnectTypes[ConnectTypeCount];

// The user agents offered in the editable list (the user may type any other).
extern const char* const UserAgentSuggestions[6];

// A path made absolute and comparable: ".", "..", repeated and trailing "/" removed and
// symbolic links resolved as far as the path exists.
QString NormalisedPath(const QString& path);
// True when path is folder itself or lies below it (both normalised).
bool IsSameOrInside(const QString& path, const QString& folder);

class TfrmOption : public QDialog {
    Q_OBJECT
public:
    explicit TfrmOption(QWidget* parent = nullptr);

    // Fills the controls from the options.
    void FormCreate();
    // Copies the controls into the options and closes with OK; an unreadable port or
    // connection speed is refused with a warning and the dialog stays open.
    void btnOKClick();
    // "Other" enables the speed box for free input; any other entry writes its speed.
    void cbConnectTypeChange();
    // A click on an engine box: the last checked box cannot be unchecked.
    void SESelect(QCheckBox* clicked);
    // Moves the storage root to a folder the user chooses; refused while a search runs.
    void btnStorageDirClick();

    // Shows the folder chooser on start and returns the chosen folder, empty when the user
    // cancels. Tests replace it.
    std::function<QString(const QString& start)> ChooseFolder;

    QTabWidget* pcAll = nullptr;
    // View
    QSpinBox* seThumbCount = nullptr;
    QSpinBox* seThumbWidth = nullptr;
    QSpinBox* seThumbHeight = nullptr;
    QCheckBox* cbShowThumbHint = nullptr;
    QCheckBox* cbShowPreviewHint = nullptr;
    // Download
    QSpinBox* sePicInterval = nullptr;
    QSpinBox* sePicTimeout = nullptr;
    QSpinBox* sePicRetryCount = nullptr;
    QSpinBox* seBufferSize = nullptr;
    QSpinBox* seThreadCountPerSearch = nullptr;
    QComboBox* cbUserAgent = nullptr;
    // Slide Show
    QSpinBox* seIntervalSlideShow = nullptr;
    // Proxy
    QCheckBox* cbUseProxy = nullptr;
    QGroupBox* gbProxy = nullptr;
    QLineEdit* edtHost = nullptr;
    QLineEdit* edtPort = nullptr;
    QLineEdit* edtUsername = nullptr;
    QLineEdit* edtPasswd = nullptr;
    // Storage
    QLineEdit* edtStorageDir = nullptr;
    QLineEdit* edtContact = nullptr;
    QPushButton* btnStorageDir = nullptr;
    // Search Engines: the check box of the loaded engine named name ("cbEngine_" + name);
    // nullptr when no such engine is loaded.
    QCheckBox* EngineBox(const std::string& name) const;
    // Off: a search holds each picture once (by address and by content).
    QCheckBox* cbKeepEveryResult = nullptr;
    // Speed Limit
    QComboBox* cbConnectType = nullptr;
    QLineEdit* edtConnectSpeed = nullptr;
    QCheckBox* cbSpeedLimit = nullptr;
    // Catalog: where the catalog lies (CatalogPage.h).
    TCatalogPage* CatalogPage = nullptr;

    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    // One check box a loaded engine, in catalog order.
    std::vector<std::pair<TEngineDefinitionPtr, QCheckBox*>> EngineBoxes_;

    QWidget* BuildViewTab();
    QWidget* BuildDownloadTab();
    QWidget* BuildSlideShowTab();
    QWidget* BuildProxyTab();
    QWidget* BuildStorageTab();
    QWidget* BuildSearchEnginesTab();
    QWidget* BuildSpeedLimitTab();
    void NameAllControls();
    void FillConnectType();
    // The number in a digits-only edit, or -1 (after a warning that focuses the edit) when
    // the text is empty or out of range.
    int ReadNumber(QLineEdit* edit, int tab, int largest, const QString& warning);
    void CopyControlsToOptions(int port, int connectSpeed);
    // Says, when the user chose another catalog, that the change waits for the next start
    // and that nothing is taken along unless the catalog is copied.
    void TellCatalogChange(const TCatalogLocation& before);

    // The folder that holds the storage root now (option Dir, or the program's folder).
    QString CurrentStorageFolder() const;
    // Takes one answer of the folder chooser: true when the storage folder was changed,
    // false to show the chooser again.
    bool AcceptStorageFolder(const QString& chosen);
    // Moves the storage root; a root that does not exist yet has nothing to move.
    bool MoveStorageRoot(const QString& oldRoot, const QString& newRoot);
};
