#pragma once
// The "Suffix" tab of the filter details: the "Use suffix" group with the country list and
// the seven generic domain boxes, bound to the current filter row's Postfixs.
//
// Postfixs holds the accepted suffixes in capitals, each followed by ";": the checked
// countries first, in list order, then the checked generic domains in the order COM, NET,
// EDU, ORG, BIZ, INFO, GOV. Empty text means no suffix limit. Every change of a check is
// written and posted at once.
#include <QString>
#include <QWidget>
#include <functional>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QTreeWidget;
class TFilterRow;

class TFilterSuffixPage : public QWidget {
    Q_OBJECT
public:
    explicit TFilterSuffixPage(TFilterRow& row, QWidget* parent = nullptr);

    // Fills the country list (once, when the window starts).
    void FillCountryList();
    // Shows the current row's Postfixs: "Use suffix" checked when it is not empty, and
    // every country and generic box named by one of its tokens checked (adsFilterAfterScroll
    // steps 2 and 3). Nothing is written.
    void LoadFromRow();
    // The text of the checked boxes.
    QString PostfixsText() const;
    // Writes PostfixsText into the row and posts it.
    void SavePostfixs();

    // "Use suffix" unchecked by the user: every box is cleared and the empty text stored.
    void gbPostfixCheckBoxClick(bool checked);
    void TeButton1Click(); // "Select all"
    void TeButton2Click(); // "Invert selection"
    void TeButton3Click(); // "Clear all"

    QGroupBox* gbPostfix = nullptr;
    QTreeWidget* lvCountry = nullptr;
    QCheckBox* cbCom = nullptr;
    QCheckBox* cbNet = nullptr;
    QCheckBox* cbOrg = nullptr;
    QCheckBox* cbEdu = nullptr;
    QCheckBox* cbGov = nullptr;
    QCheckBox* cbBiz = nullptr;
    QCheckBox* cbInfo = nullptr;
    QPushButton* TeButton1 = nullptr;
    QPushButton* TeButton2 = nullptr;
    QPushButton* TeButton3 = nullptr;

private:
    class TBatch;
    QWidget* BuildGenericBoxes();
    QWidget* BuildButtons();
    // Sets every country row's check from its current one; one save afterwards.
    void SetCountries(const std::function<bool(bool checked)>& next, bool save);
    void UncheckAll();

    TFilterRow& Row_;
    // Checks are being set by the page itself: no save per row.
    bool Batch_ = false;
};
