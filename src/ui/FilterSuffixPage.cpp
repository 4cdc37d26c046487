/*
 * Builds the suffix tab and keeps its checks and the row's Postfixs text in step both ways:
 * LoadFromRow parses the text into checks, and PostfixsText builds the text from the country list
 * and the seven generic boxes. A user's change of a country check arrives through itemChanged and
 * is saved at once, unless the page is setting checks itself. TBatch marks such runs through
 * Batch_ and stops repaints of the list, and the callers that must write (the three buttons, the
 * group box) save once after the batch ends.
 */
#include "ui/FilterSuffixPage.h"

#include "ui/CountryList.h"
#include "ui/FilterRow.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <utility>

namespace {
using P = TFilterSuffixPage;

struct TGenericBox {
    QCheckBox* TFilterSuffixPage::*Box;
    const char* Name;
    const char* Caption;
};

// On screen in this order.
const TGenericBox GenericBoxes[] = {
    {&P::cbCom, "cbCom", "com"},    {&P::cbNet, "cbNet", "net"}, {&P::cbOrg, "cbOrg", "org"},
    {&P::cbEdu, "cbEdu", "edu"},    {&P::cbGov, "cbGov", "gov"}, {&P::cbBiz, "cbBiz", "biz"},
    {&P::cbInfo, "cbInfo", "info"},
};

// Written into Postfixs in this order, after the countries.
QCheckBox* TFilterSuffixPage::*const SaveOrder[] = {&P::cbCom, &P::cbNet,  &P::cbEdu, &P::cbOrg,
                                                    &P::cbBiz, &P::cbInfo, &P::cbGov};

// Country rows are drawn alternately: even positions sky blue, odd ones white.
const QColor EvenRowColor(166, 202, 240);

Qt::CheckState CheckOf(bool checked) {
    return checked ? Qt::Checked : Qt::Unchecked;
}
} // namespace

// One update batch of the country list: the page sets checks without a save per row, and
// the list is drawn once at the end. Batches nest.
class TFilterSuffixPage::TBatch {
public:
    // Remembers the page's batch flag and the list's repaint state and restores both on
    // destruction, so an inner batch (SetCountries inside LoadFromRow) ends without ending the
    // outer one.
    explicit TBatch(TFilterSuffixPage& page)
        : Page_(page), WasBatch_(std::exchange(page.Batch_, true)),
          WasUpdating_(page.lvCountry->updatesEnabled()) {
        page.lvCountry->setUpdatesEnabled(false);
    }
    ~TBatch() {
        Page_.lvCountry->setUpdatesEnabled(WasUpdating_);
        Page_.Batch_ = WasBatch_;
    }
    TBatch(const TBatch&) = delete;
    TBatch& operator=(const TBatch&) = delete;

private:
    TFilterSuffixPage& Page_;
    bool WasBatch_;
    bool WasUpdating_;
};

TFilterSuffixPage::TFilterSuffixPage(TFilterRow& row, QWidget* parent)
    : QWidget(parent), Row_(row) {
    setObjectName("tsSuffix");
    gbPostfix = new QGroupBox("Use suffix");
    gbPostfix->setObjectName("gbPostfix");
    // The controls inside follow the group's check box; they start disabled.
    gbPostfix->setCheckable(true);
    gbPostfix->setChecked(false);
    connect(gbPostfix, &QGroupBox::clicked, this, &TFilterSuffixPage::gbPostfixCheckBoxClick);

    lvCountry = new QTreeWidget;
    lvCountry->setObjectName("lvCountry");
    lvCountry->setHeaderLabels({"Country", "Abbreviation"});
    lvCountry->setRootIsDecorated(false);
    lvCountry->setUniformRowHeights(true);
    lvCountry->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lvCountry->header()->setStretchLastSection(false);
    // Fires for each country check the user toggles; outside a batch every toggle writes and posts
    // the whole Postfixs text.
    connect(lvCountry, &QTreeWidget::itemChanged, this, [this] {
        if (!Batch_)
            SavePostfixs();
    });

    auto* inside = new QHBoxLayout(gbPostfix);
    inside->addWidget(lvCountry, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(BuildGenericBoxes());
    side->addStretch();
    side->addWidget(BuildButtons());
    inside->addLayout(side);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbPostfix);
}

QWidget* TFilterSuffixPage::BuildGenericBoxes() {
    auto* boxes = new QWidget;
    auto* layout = new QVBoxLayout(boxes);
    layout->setContentsMargins(0, 0, 0, 0);
    for (const TGenericBox& generic : GenericBoxes) {
        auto* box = new QCheckBox(generic.Caption);
        box->setObjectName(generic.Name);
        this->*generic.Box = box;
        layout->addWidget(box);
        // Setting a box from code emits no clicked signal, so only a user's click saves.
        connect(box, &QCheckBox::clicked, this, &TFilterSuffixPage::SavePostfixs);
    }
    return boxes;
}

QWidget* TFilterSuffixPage::BuildButtons() {
    auto* buttons = new QWidget;
    auto* layout = new QVBoxLayout(buttons);
    layout->setContentsMargins(0, 0, 0, 0);
    TeButton1 = new QPushButton("Select all");
    TeButton3 = new QPushButton("Clear all");
    TeButton2 = new QPushButton("Invert selection");
    TeButton1->setObjectName("TeButton1");
    TeButton2->setObjectName("TeButton2");
    TeButton3->setObjectName("TeButton3");
    connect(TeButton1, &QPushButton::clicked, this, &TFilterSuffixPage::TeButton1Click);
    connect(TeButton2, &QPushButton::clicked, this, &TFilterSuffixPage::TeButton2Click);
    connect(TeButton3, &QPushButton::clicked, this, &TFilterSuffixPage::TeButton3Click);
    // Laid out as Select all, Clear all, Invert selection, so TeButton3 sits between the other
    // two.
    for (QPushButton* button : {TeButton1, TeButton3, TeButton2})
        layout->addWidget(button);
    return buttons;
}

void TFilterSuffixPage::FillCountryList() {
    // The batch keeps the clearing and the new rows from being saved as user changes and lets the
    // list draw once.
    TBatch batch(*this);
    lvCountry->clear();
    QList<QTreeWidgetItem*> items;
    for (const TCountryRow& country : CountryRows()) {
        auto* item = new QTreeWidgetItem({country.Name, country.Abbreviation});
        // No ItemIsEditable flag: the user can check a row but cannot change its texts.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        // items.size() is the new row's position before it is appended: rows 0, 2, 4 get
        // EvenRowColor and rows 1, 3, 5 white.
        const QColor colour = items.size() % 2 == 0 ? EvenRowColor : QColor(Qt::white);
        for (int column = 0; column < 2; ++column)
            item->setBackground(column, colour);
        items << item;
    }
    lvCountry->addTopLevelItems(items);
}

void TFilterSuffixPage::UncheckAll() {
    // Saves nothing: LoadFromRow and the group box handler decide whether the cleared state is
    // written.
    SetCountries([](bool) { return false; }, false);
    for (const TGenericBox& generic : GenericBoxes)
        (this->*generic.Box)->setChecked(false);
}

void TFilterSuffixPage::SetCountries(const std::function<bool(bool checked)>& next, bool save) {
    {
        TBatch batch(*this);
        for (int i = 0; i < lvCountry->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = lvCountry->topLevelItem(i);
            // next receives the row's present check, so Invert selection turns each checked row
            // unchecked and each unchecked row checked.
            item->setCheckState(0, CheckOf(next(item->checkState(0) == Qt::Checked)));
        }
    }
    if (save)
        SavePostfixs();
}

void TFilterSuffixPage::LoadFromRow() {
    // Inside the batch the clearing and the checks below raise no saves, so showing a row never
    // rewrites it.
    TBatch batch(*this);
    UncheckAll();
    const QString text = Row_.Value("Postfixs").toString();
    // A Null Postfixs, or no row at all, reads as empty text and leaves the group unchecked.
    gbPostfix->setChecked(!text.isEmpty());
    for (const QString& token : text.split(';', Qt::SkipEmptyParts)) {
        // Countries match by abbreviation exactly and generic boxes by their caption in capitals,
        // so "COM" checks cbCom but "com" checks nothing; a token that matches nothing is dropped
        // from the text at the next save.
        for (int i = 0; i < lvCountry->topLevelItemCount(); ++i)
            if (lvCountry->topLevelItem(i)->text(1) == token)
                lvCountry->topLevelItem(i)->setCheckState(0, Qt::Checked);
        for (const TGenericBox& generic : GenericBoxes)
            if (QString(generic.Caption).toUpper() == token)
                (this->*generic.Box)->setChecked(true);
    }
}

QString TFilterSuffixPage::PostfixsText() const {
    QString text(""); // empty, never Null: the column holds text
    for (int i = 0; i < lvCountry->topLevelItemCount(); ++i)
        if (lvCountry->topLevelItem(i)->checkState(0) == Qt::Checked)
            text += lvCountry->topLevelItem(i)->text(1) + ";";
    // Generic domains follow SaveOrder, not the screen order: with com and gov checked and no
    // country the text is "COM;GOV;", and with org and edu it is "EDU;ORG;".
    for (QCheckBox* TFilterSuffixPage::*box : SaveOrder)
        if ((this->*box)->isChecked())
            text += (this->*box)->text().toUpper() + ";";
    return text;
}

void TFilterSuffixPage::SavePostfixs() {
    // SetValue also returns true for an unchanged text, and Post then finds nothing pending;
    // without a row nothing is written or posted.
    if (Row_.SetValue("Postfixs", PostfixsText()))
        Row_.Post();
}

void TFilterSuffixPage::gbPostfixCheckBoxClick(bool checked) {
    // Checking the group stores nothing until a box is clicked.
    if (checked)
        return;
    // UncheckAll runs its own batch, so the clearing raises no saves per row; the one save below
    // stores the empty text.
    UncheckAll();
    SavePostfixs();
}

void TFilterSuffixPage::TeButton1Click() {
    SetCountries([](bool) { return true; }, true);
}

void TFilterSuffixPage::TeButton2Click() {
    SetCountries([](bool checked) { return !checked; }, true);
}

void TFilterSuffixPage::TeButton3Click() {
    SetCountries([](bool) { return false; }, true);
}
