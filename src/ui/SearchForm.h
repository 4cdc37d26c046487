#pragma once
// The search dialog: defines a new search or edits an existing one (name, keyword, what is
// downloaded, the engines' mature-content setting, the filter, file naming and timestamps)
// and saves the advanced settings as the defaults of new searches.
//
// A new search is stored and started by the dialog itself; it closes with OK only then.
// An edited search is stored when the dialog closes with OK. The record is filled in place.
#include "core/Filter.h"
#include "database/InsertResult.h"

#include <QDialog>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QWidget;
class TRadioGroup;
class TSearchInfo;

class TSearchForm : public QDialog {
    Q_OBJECT
public:
    // isNew: a new search (named from the option Count, which is raised and saved at once)
    // or the existing search held by search.
    TSearchForm(QWidget* owner, bool isNew, TSearchInfo& search);

    // Enables the store button exactly when the trimmed keyword and name are not empty.
    void checkInputValidate();
    // The keyword box (new search) or the name edit (edited search) takes the focus with
    // its text selected.
    void FormActivate();
    // Checks the name and stores the search (see the class comment).
    void btnBeginSearchClick();
    // Saves the advanced settings as the defaults of new searches.
    void btnSetDefaultClick();
    void btnCancelClick();

    QTabWidget* pgcSearch = nullptr;
    QWidget* tsGeneral = nullptr;
    QWidget* tsAdvance = nullptr;
    QLineEdit* edtSearchName = nullptr;
    QComboBox* cbbKeyword = nullptr;
    TRadioGroup* rgDownload = nullptr;
    QComboBox* cbbMature = nullptr;
    QCheckBox* cbKeepTime = nullptr;
    QCheckBox* cbKeepStructure = nullptr;
    QGroupBox* gbFilter = nullptr;
    QComboBox* cbFilter = nullptr;
    TRadioGroup* rgPicName = nullptr;
    QPushButton* btnSetDefault = nullptr;
    QPushButton* btnBeginSearch = nullptr;
    QPushButton* btnCancel = nullptr;

signals:
    // A new search was stored and started; the window repaints its list and status bar.
    void searchStarted();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* BuildGeneralTab();
    QWidget* BuildAdvanceTab();
    void NameAllControls();
    void FillFilters();
    void OpenNew();
    void OpenExisting();
    // Selects the filter with the id; "No filtering" when no listed filter has it.
    void SelectFilter(int filterId);
    int SelectedFilterId() const;
    // True when a search other than this one's previous self carries the name (any case).
    bool IsNameTaken(const std::string& name) const;
    void CopyControlsTo(TSearchInfo& search) const;
    // Stores and starts the new search; true when it was stored.
    bool InsertNewSearch();
    // Draws identifiers until InsertSearch finds one free (or fails otherwise).
    TInsertResult InsertWithFreeId();
    bool SaveEditedSearch();
    void RefuseName();

    bool IsNew_;
    TSearchInfo& Search_;
    std::string PreviousName_;
    TFilterList Filters_;
};
