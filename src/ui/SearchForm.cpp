/*
 * Builds the search dialog's two tabs in code, fills them either from the saved defaults (new
 * search) or from the record it edits, and stores the search when the store button is pressed. The
 * constructor builds and names the widgets, connects them, lists the filters and only then fills
 * the controls, because SelectFilter needs the filter items to exist. A click runs the name check,
 * then InsertNewSearch or SaveEditedSearch, and accepts the dialog only when the row was stored.
 * The state it changes is the record Search_ refers to and the global IniOptions, whose Count and
 * defaults are saved from here.
 */
#include "ui/SearchForm.h"

#include "core/DateTime.h"
#include "core/DebugTrace.h"
#include "core/Globals.h"
#include "database/Connection.h"
#include "database/FilterStore.h"
#include "database/SearchStore.h"
#include "ui/AppMessageBox.h"
#include "ui/DialogParts.h"
#include "ui/RadioGroup.h"
#include "web/SearchControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>
#include <utility>

namespace {
// Enough draws to find a free identifier unless nearly all 32767 are taken.
constexpr int MaxIdDraws = 1000;

// Wraps one control in a titled box; the box has no parent until a layout takes it.
QGroupBox* Group(const QString& title, QWidget* content) {
    auto* group = new QGroupBox(title);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(content);
    return group;
}

std::string Trimmed(const QString& text) {
    return text.trimmed().toStdString();
}

// An index of the three-item lists, or the fallback for a value from outside them.
int ListIndex(int value, int fallback) {
    // Example: 1 gives 1, while 3 or -1 give the fallback, so a stored value outside 0..2 never
    // picks a wrong item.
    return value >= 0 && value <= 2 ? value : fallback;
}
} // namespace

TSearchForm::TSearchForm(QWidget* owner, bool isNew, TSearchInfo& search)
    : QDialog(owner), IsNew_(isNew), Search_(search) {
    setObjectName("SearchForm");
    setWindowTitle(isNew ? tr("New Search") : tr("Edit Search"));
    pgcSearch = new QTabWidget;
    tsGeneral = BuildGeneralTab();
    tsAdvance = BuildAdvanceTab();
    pgcSearch->addTab(tsGeneral, tr("General"));
    pgcSearch->addTab(tsAdvance, tr("Advance"));
    btnBeginSearch = new QPushButton(isNew ? tr("Search") : tr("Save"));
    btnBeginSearch->setDefault(true);
    btnCancel = new QPushButton(tr("Cancel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pgcSearch);
    layout->addLayout(ButtonRow({btnBeginSearch, btnCancel}));
    // Runs after every widget exists, since it reads all the member pointers.
    NameAllControls();

    // The connections come before the fill, so setting the name and keyword below already runs
    // checkInputValidate; each Open step then sets the button state itself afterwards.
    connect(edtSearchName, &QLineEdit::textChanged, this, &TSearchForm::checkInputValidate);
    connect(cbbKeyword, &QComboBox::editTextChanged, this, &TSearchForm::checkInputValidate);
    connect(btnBeginSearch, &QPushButton::clicked, this, &TSearchForm::btnBeginSearchClick);
    connect(btnSetDefault, &QPushButton::clicked, this, &TSearchForm::btnSetDefaultClick);
    connect(btnCancel, &QPushButton::clicked, this, &TSearchForm::btnCancelClick);

    // The filters must be listed before OpenNew or OpenExisting selects one of them.
    FillFilters();
    if (isNew)
        OpenNew();
    else
        OpenExisting();
    // The dialog opens on the General tab whichever way it was filled.
    pgcSearch->setCurrentWidget(tsGeneral);
}

QWidget* TSearchForm::BuildGeneralTab() {
    edtSearchName = new QLineEdit;
    edtSearchName->setMaxLength(255);
    edtSearchName->setToolTip(tr("Enter a query"));
    cbbKeyword = new QComboBox;
    cbbKeyword->setEditable(true);
    // A typed keyword is not added to the box's items.
    cbbKeyword->setInsertPolicy(QComboBox::NoInsert);
    cbbKeyword->lineEdit()->setMaxLength(255);
    // The item index is stored as DownloadType as it stands: 0 both kinds, 1 thumbnails, 2 source
    // pictures.
    rgDownload = new TRadioGroup(tr("Download"), {tr("Thumbnails and Source Pictures"),
                                                  tr("Thumbnails"), tr("Source Pictures")});
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(Group(tr("Search Name"), edtSearchName));
    layout->addWidget(Group(tr("Keyword"), cbbKeyword));
    layout->addWidget(rgDownload);
    layout->addStretch();
    return page;
}

QWidget* TSearchForm::BuildAdvanceTab() {
    cbbMature = new QComboBox;
    // The item index is the MatureType itself, 0 strict, 1 moderate, 2 none, as CopyControlsTo and
    // btnSetDefaultClick store it.
    cbbMature->addItems({tr("Strict Filtering"), tr("Moderate Filtering"), tr("No Filtering")});
    cbbMature->setToolTip(tr("Turn on/off the mature content filter"));
    cbKeepTime = new QCheckBox(tr("Keep Source Picture Timestamp"));
    cbKeepStructure = new QCheckBox(tr("Keep original pciture folder structure"));
    // Hidden, but still read, stored and saved as a default like the visible controls.
    cbKeepStructure->setVisible(false);
    cbFilter = new QComboBox;
    gbFilter = Group(tr("Picture filter"), cbFilter);
    // Index 1 stands for PicNameFromUrl, index 0 for PicNameUnique.
    rgPicName = new TRadioGroup(tr("Picture Name:"),
                                {tr("Unique Picture Name"), tr("Original Picture Name")});
    btnSetDefault = new QPushButton(tr("Set As Default"));
    auto* mature = new QHBoxLayout;
    mature->addWidget(new QLabel(tr("Mature content:")));
    mature->addWidget(cbbMature);
    mature->addStretch();
    auto* setDefault = new QHBoxLayout;
    setDefault->addStretch();
    setDefault->addWidget(btnSetDefault);
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(mature);
    layout->addWidget(cbKeepTime);
    layout->addWidget(cbKeepStructure);
    layout->addWidget(gbFilter);
    layout->addWidget(rgPicName);
    layout->addStretch();
    layout->addLayout(setDefault);
    return page;
}

void TSearchForm::NameAllControls() {
    NameControls({{pgcSearch, "pgcSearch"},
                  {tsGeneral, "tsGeneral"},
                  {tsAdvance, "tsAdvance"},
                  {edtSearchName, "edtSearchName"},
                  {cbbKeyword, "cbbKeyword"},
                  {rgDownload, "rgDownload"},
                  {cbbMature, "cbbMature"},
                  {cbKeepTime, "cbKeepTime"},
                  {cbKeepStructure, "cbKeepStructure"},
                  {gbFilter, "gbFilter"},
                  {cbFilter, "cbFilter"},
                  {rgPicName, "rgPicName"},
                  {btnSetDefault, "btnSetDefault"},
                  {btnBeginSearch, "btnBeginSearch"},
                  {btnCancel, "btnCancel"}});
}

// Item 0 is "No filtering" with data 0; each listed filter follows with its FilterId as data, and
// Filters_ keeps the list for the dialog.
void TSearchForm::FillFilters() {
    Filters_ = GetFilterList();
    cbFilter->addItem(tr("No filtering"), 0);
    for (const TFilterPtr& filter : Filters_)
        cbFilter->addItem(QString::fromStdString(filter->FilterName), filter->FilterId);
}

void TSearchForm::SelectFilter(int filterId) {
    // Example: an id 7 that no listed filter has gives index -1 and so item 0; id 0 goes to item 0
    // directly, which already holds data 0.
    const int index = cbFilter->findData(filterId);
    cbFilter->setCurrentIndex(filterId != 0 && index > 0 ? index : 0);
}

int TSearchForm::SelectedFilterId() const {
    // Item 0, or no item at all (-1), reads as filter 0.
    return cbFilter->currentIndex() > 0 ? cbFilter->currentData().toInt() : 0;
}

void TSearchForm::OpenNew() {
    // The number is used up even when the dialog is cancelled.
    edtSearchName->setText(QString("New Search %1").arg(IniOptions.Count.load()));
    // The raised Count is saved at once; a failed save is only traced and the dialog still opens.
    ++IniOptions.Count;
    try {
        SaveOptions();
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
    // A stored default outside the three items falls back to no filtering.
    cbbMature->setCurrentIndex(ListIndex(IniOptions.Mature, MatureNone));
    SelectFilter(IniOptions.Filter);
    cbKeepTime->setChecked(IniOptions.KeepTime);
    cbKeepStructure->setChecked(IniOptions.KeepStructure);
    rgPicName->SetItemIndex(IniOptions.PicNamePattern.Get() == PicNameFromUrl ? 1 : 0);
    rgDownload->SetItemIndex(DownloadThumb);
    // Off until both name and keyword hold text; the keyword box starts empty.
    btnBeginSearch->setEnabled(false);
}

void TSearchForm::OpenExisting() {
    // The name on entry, so storing the search under it again is not refused as taken.
    PreviousName_ = Search_.SearchName;
    edtSearchName->setText(QString::fromStdString(Search_.SearchName));
    cbbKeyword->setEditText(QString::fromStdString(Search_.SearchKeyword));
    // A value from outside the lists shows no choice and is kept as it is when saved.
    rgDownload->SetItemIndex(Search_.DownloadType);
    // Example: a stored MatureType of 5 gives -1, the box shows no item, and CopyControlsTo then
    // leaves the 5 untouched.
    cbbMature->setCurrentIndex(ListIndex(Search_.MatureType, -1));
    SelectFilter(Search_.FilterId);
    cbKeepTime->setChecked(Search_.KeepTime);
    cbKeepStructure->setChecked(Search_.KeepStructure);
    rgPicName->SetItemIndex(Search_.PicNamePattern == PicNameFromUrl ? 1 : 0);
    // An edited search starts with the button on.
    btnBeginSearch->setEnabled(true);
}

void TSearchForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs on every show of the dialog, not only the first.
    FormActivate();
}

void TSearchForm::FormActivate() {
    if (IsNew_) {
        cbbKeyword->setFocus();
        cbbKeyword->lineEdit()->selectAll();
    } else {
        edtSearchName->setFocus();
        edtSearchName->selectAll();
    }
}

void TSearchForm::checkInputValidate() {
    // Whitespace only counts as empty: a name of three spaces keeps the button off.
    btnBeginSearch->setEnabled(!cbbKeyword->currentText().trimmed().isEmpty() &&
                               !edtSearchName->text().trimmed().isEmpty());
}

bool TSearchForm::IsNameTaken(const std::string& name) const {
    // Any search the store finds under the name counts as taken; a failed lookup reads as not
    // taken.
    return GetSearchByName(name).ValueOr(nullptr) != nullptr;
}

// Texts are stored trimmed; a download or mature choice of -1 (no item shown) leaves the record's
// value untouched, while the filter, timestamp and naming settings are always written.
void TSearchForm::CopyControlsTo(TSearchInfo& search) const {
    search.SearchName = Trimmed(edtSearchName->text());
    search.SearchKeyword = Trimmed(cbbKeyword->currentText());
    if (rgDownload->ItemIndex() >= 0)
        search.DownloadType = rgDownload->ItemIndex();
    if (cbbMature->currentIndex() >= 0)
        search.MatureType = cbbMature->currentIndex();
    search.FilterId = SelectedFilterId();
    search.KeepTime = cbKeepTime->isChecked();
    search.KeepStructure = cbKeepStructure->isChecked();
    // Through a temporary: GCC 12 warns falsely (-Wrestrict) about assigning the literal.
    search.PicNamePattern =
        std::string(rgPicName->ItemIndex() == 1 ? PicNameFromUrl : PicNameUnique);
}

void TSearchForm::btnBeginSearchClick() {
    // Returns at once while the button is disabled, which covers a call made without a click too.
    if (!btnBeginSearch->isEnabled())
        return;
    const std::string name = Trimmed(edtSearchName->text());
    // An edited search may keep its own name; the comparison is exact, so any other spelling is
    // checked by IsNameTaken.
    const bool keepsOwnName = !IsNew_ && name == PreviousName_;
    if (!keepsOwnName && IsNameTaken(name))
        return RefuseName();
    const bool stored = IsNew_ ? InsertNewSearch() : SaveEditedSearch();
    if (stored)
        accept();
}

// Example: a draw of 0 is skipped but still uses one of the 1000 draws; any result other than
// IdTaken ends the loop at once, and 1000 taken or zero draws give IdTaken.
TInsertResult TSearchForm::InsertWithFreeId() {
    // SearchId 0 stands for "no search" in the window, so it is never given out; an
    // identifier that is taken already is drawn again.
    for (int draw = 0; draw < MaxIdDraws; ++draw) {
        Search_.SearchId = NewSearchId();
        if (Search_.SearchId == 0)
            continue;
        const TInsertResult result = InsertSearch(Search_);
        if (result != TInsertResult::IdTaken)
            return result;
    }
    return TInsertResult::IdTaken;
}

bool TSearchForm::InsertNewSearch() {
    // Starts as Failed so an exception before or during the insert reads as a failure below.
    TInsertResult result = TInsertResult::Failed;
    try {
        CopyControlsTo(Search_);
        Search_.SearchDate = Now();
        result = InsertWithFreeId();
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
    if (result != TInsertResult::Inserted) {
        // Clears the drawn identifier so the record never carries one that was not stored.
        Search_.SearchId = 0;
        AppMessage.Error(this, tr("The search could not be stored in the database."));
        return false;
    }
    // The search is stored: the dialog closes with OK even if its start fails. A new search
    // offers every loaded engine.
    try {
        OfferLoadedEngines(Search_.SearchId);
        StartSearch(Search_);
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
    // Emitted even when offering the engines or the start threw, since the row is stored and the
    // list must show it.
    emit searchStarted();
    return true;
}

bool TSearchForm::SaveEditedSearch() {
    try {
        // The record changes only once the row is stored.
        TSearchInfo edited = Search_;
        CopyControlsTo(edited);
        if (UpdateSearch(edited)) {
            // Moved in only after UpdateSearch reports success; a false return or an exception
            // leaves Search_ as it was and reaches the error below.
            Search_ = std::move(edited);
            return true;
        }
    } catch (const std::exception& error) {
        KESTRA_TRACE(error.what());
    }
    AppMessage.Error(this, tr("The search could not be stored in the database."));
    return false;
}

void TSearchForm::RefuseName() {
    // The General tab is brought forward so the name edit can take the focus.
    AppMessage.Error(this, tr("Search already exist."));
    pgcSearch->setCurrentWidget(tsGeneral);
    edtSearchName->setFocus();
    edtSearchName->selectAll();
}

void TSearchForm::btnSetDefaultClick() {
    IniOptions.KeepTime = cbKeepTime->isChecked();
    IniOptions.KeepStructure = cbKeepStructure->isChecked();
    // With no mature item shown, the saved default keeps its old value.
    if (cbbMature->currentIndex() >= 0)
        IniOptions.Mature = cbbMature->currentIndex();
    IniOptions.Filter = SelectedFilterId();
    IniOptions.PicNamePattern = rgPicName->ItemIndex() == 1 ? PicNameFromUrl : PicNameUnique;
    try {
        // Unlike OpenNew, a failed save is shown to the user with its message, and the
        // confirmation is skipped.
        SaveOptions();
    } catch (const std::exception& error) {
        AppMessage.Error(this, QString::fromStdString(error.what()));
        return;
    }
    AppMessage.Information(this, tr("Default search option is saved."));
}

void TSearchForm::btnCancelClick() {
    reject();
}
