#pragma once
// The filter panel of the main window: the grid of filters in the left pane's "Filter" tab
// (dbgFilter) and the details of the current filter in the right pane's filter page
// (pcFilter with its "Picture" and "Suffix" tabs), both on the filter data set adsFilter,
// a table model of table Filter on the window's long-lived connection.
//
// The editors write their fields into the current row; the row is posted when the current
// row changes, when the suffixes change, and before anything else reads the table (a
// dialog, the data set closing, the panel going away), so no edit is lost.
#include "ui/FilterPaneBase.h"
#include "ui/FilterRow.h"

#include <QObject>
#include <QString>

class QEvent;
class QMenu;
class QModelIndex;
class QSqlTableModel;
class QTabWidget;
class QTableView;
class QWidget;
class TFilterPicturePage;
class TFilterSuffixPage;

class TFilterPanel : public QObject, public TFilterPaneBase {
    Q_OBJECT
public:
    // Builds the grid into listPage and the details into detailPage.
    // form: the window, the owner of the panel's boxes and dialogs; popup: the grid's menu.
    TFilterPanel(QWidget& form, QMenu* popup, QWidget* listPage, QWidget* detailPage);
    ~TFilterPanel() override;

    void SetHints() override;
    void FillCountryList() override;
    // Opens adsFilter on the long-lived connection and moves to its first row; throws
    // EDatabaseError when the table cannot be read.
    void Open() override;
    // Posts the current row and closes adsFilter.
    void Close() override;
    bool HasRows() const override;
    bool GridHasFocus() const override;
    // Posts the current row and moves to the first one.
    void First() override;
    void Refresh() override;

    // Shows the details while the table holds a row, hides them otherwise.
    void CheckFilterDetailVisible();
    // The current row changed: the details show its values.
    void adsFilterAfterScroll();
    // Posts the current row's pending changes; false when the table refused them.
    bool Post();
    // Moves to row (posting the current one first); -1 or a row past the end: no row.
    void MoveTo(int row);
    int CurrentRow() const { return Row_.Row; }

    // "New Filter...", "Rename filter..." (also a double click on the grid, whatever the
    // rule of the command says) and "Delete Filter".
    void actFilterNewExecute();
    void actFilterRenameExecute();
    void actFilterDeleteExecute();
    void btnFitPrinterClick();

    QSqlTableModel* adsFilter = nullptr;
    QTableView* dbgFilter = nullptr;
    QTabWidget* pcFilter = nullptr;
    TFilterPicturePage* tsPicture = nullptr;
    TFilterSuffixPage* tsSuffix = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildGrid(QWidget* listPage);
    void BuildDetails(QWidget* detailPage);
    void BindGrid();
    void OnCurrentRowChanged(const QModelIndex& current);
    // Shows the filter name dialog (add or rename); afterwards the grid stands on the
    // filter of the name typed when the dialog stored it.
    void RunNameDialog(bool add);
    int RowOfName(const QString& name) const;
    int RowOfId(const QVariant& filterId) const;

    QWidget& Form_;
    QMenu* const Popup_;
    TFilterRow Row_;
    bool RefreshWaiting_ = false;
};

// Makes the main window build this panel (MainFormHooks().FilterPane) and run its commands
// "New Filter...", "Rename filter..." and "Delete Filter". Call before the window is made.
void InstallFilterPanel();
