/*
 * Builds the picture tab of the filter details from two tables, Limits and TypeBoxes, whose member
 * pointers name the page field that receives each widget, so one table drives building, hints,
 * loading and finding an edit's field. LoadFromRow copies the current row into the widgets and
 * writes nothing. Only a user's click on a type box or leaving a limit edit writes, and both go
 * through the shared TFilterRow, which the panel posts later. A limit is stored only after
 * CheckLimitPair accepts it against the partner field's value in the row, pending changes
 * included.
 */
#include "ui/FilterPicturePage.h"

#include "ui/AppMessageBox.h"
#include "ui/FilterRow.h"

#include <QCheckBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <functional>
#include <utility>

// One limit edit: where it lives, what it shows and which field it is checked against.
struct TFilterPicturePage::TLimit {
    // Pointer to the page member that receives this edit when it is built; LimitOf compares that
    // stored widget to find the entry.
    QLineEdit* TFilterPicturePage::*Edit;
    const char* Name;
    const char* Caption;
    const char* Unit;
    const char* Field;
    // Field at the other end of the same range, read from the row when this edit is checked;
    // Minimum says which end this edit is.
    const char* Partner;
    bool Minimum;
    // Maximum text length, so a value is at most 9999 for the four-digit limits and 99 for colour
    // depth, far below int overflow.
    int Digits;
};

namespace {
using P = TFilterPicturePage;
// clang-format off
const P::TLimit Limits[] = {
    {&P::edtMinWidth, "edtMinWidth", "Minimun width:", "pixels", "MinWidth", "MaxWidth", true, 4},
    {&P::edtMaxWidth, "edtMaxWidth", "Maximum width:", "pixels", "MaxWidth", "MinWidth", false, 4},
    {&P::edtMinHeight, "edtMinHeight", "Minimun height:", "pixels", "MinHeight", "MaxHeight", true, 4},
    {&P::edtMaxHeight, "edtMaxHeight", "Maximum height:", "pixels", "MaxHeight", "MinHeight", false, 4},
    {&P::edtMinSize, "edtMinSize", "Minimun size:", "KB", "MinFileSize", "MaxFileSize", true, 4},
    {&P::edtMaxSize, "edtMaxSize", "Maximum size:", "KB", "MaxFileSize", "MinFileSize", false, 4},
    {&P::edtMinColor, "edtMinColor", "Minimun color depth:", "BPP", "MinBPP", "MaxBPP", true, 2},
    {&P::edtMaxColor, "edtMaxColor", "Maximum color depth:", "BPP", "MaxBPP", "MinBPP", false, 2},
};
// clang-format on

struct TTypeBox {
    QCheckBox* TFilterPicturePage::*Box;
    const char* Name;
    const char* Caption;
    const char* Field;
};

const TTypeBox TypeBoxes[] = {
    {&P::chkGetGif, "chkGetGif", "GIF", "IsGetGIF"},
    {&P::chkGetJpg, "chkGetJpg", "JPG", "IsGetJPG"},
    {&P::chkGetPng, "chkGetPng", "PNG", "IsGetPNG"},
};

// A limit edit that reports when the user leaves it, after its own handling of the focus
// change, so that the handler may put the focus back and select the text. Leaving for
// another window or a popup is not leaving the edit.
class TLimitEdit : public QLineEdit {
public:
    explicit TLimitEdit(std::function<void()> onExit) : OnExit_(std::move(onExit)) {}

protected:
    // A refused value's warning takes the active window, and that focus change has reason
    // ActiveWindowFocusReason, which is not reported, so the check does not run again while its
    // own message is open.
    void focusOutEvent(QFocusEvent* event) override {
        QLineEdit::focusOutEvent(event);
        if (event->reason() != Qt::ActiveWindowFocusReason &&
            event->reason() != Qt::PopupFocusReason)
            OnExit_();
    }

private:
    std::function<void()> OnExit_;
};
} // namespace

TFilterPicturePage::TFilterPicturePage(TFilterRow& row, QWidget* parent)
    : QWidget(parent), Row_(row) {
    setObjectName("tsPicture");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(BuildTypeGroup());
    layout->addWidget(BuildLimitGroups());
    layout->addStretch();
}

QWidget* TFilterPicturePage::BuildTypeGroup() {
    auto* group = new QGroupBox("Picture type");
    auto* layout = new QHBoxLayout(group);
    for (const TTypeBox& type : TypeBoxes) {
        QCheckBox* box = new QCheckBox(type.Caption);
        box->setObjectName(type.Name);
        this->*type.Box = box;
        layout->addWidget(box);
        connect(box, &QCheckBox::clicked, this, [this, box] { clickPicType(box); });
    }
    layout->addStretch();
    return group;
}

QWidget* TFilterPicturePage::BuildLimitGroups() {
    auto* groups = new QWidget;
    auto* outer = new QVBoxLayout(groups);
    outer->setContentsMargins(0, 0, 0, 0);
    struct TGroup {
        const char* Title;
        int First, Count;
    };
    // First and Count index into Limits: entries 0 to 3 (width and height), 4 and 5 (file size), 6
    // and 7 (colour depth), so the groups depend on that table order.
    const TGroup groupRows[] = {
        {"Picture size limit", 0, 4}, {"File size limit", 4, 2}, {"Color depth limit", 6, 2}};
    for (const TGroup& spec : groupRows) {
        auto* group = new QGroupBox(spec.Title);
        auto* grid = new QGridLayout(group);
        for (int i = 0; i < spec.Count; ++i) {
            const TLimit& limit = Limits[spec.First + i];
            QLineEdit* edit =
                new TLimitEdit([this, member = limit.Edit] { edtLimitExit(this->*member); });
            edit->setObjectName(limit.Name);
            edit->setMaxLength(limit.Digits);
            // Only digits can be typed, but empty text is still accepted here; CheckLimitPair
            // refuses it when the edit is left.
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
            this->*limit.Edit = edit;
            grid->addWidget(new QLabel(limit.Caption), i, 0);
            grid->addWidget(edit, i, 1);
            grid->addWidget(new QLabel(limit.Unit), i, 2);
        }
        // The printer button goes only into the first group, in the row below its four edits (row
        // 4, column 1).
        if (spec.First == 0) {
            btnFitPrinter = new QPushButton("Fit Printer Best...");
            btnFitPrinter->setObjectName("btnFitPrinter");
            connect(btnFitPrinter, &QPushButton::clicked, this,
                    &TFilterPicturePage::fitPrinterClicked);
            grid->addWidget(btnFitPrinter, spec.Count, 1);
        }
        // Column 3 holds nothing and takes the spare width, so labels and edits keep their natural
        // size.
        grid->setColumnStretch(3, 1);
        outer->addWidget(group);
    }
    return groups;
}

void TFilterPicturePage::SetHints() {
    for (const TLimit& limit : Limits)
        (this->*limit.Edit)->setToolTip("0 means no limit.");
}

void TFilterPicturePage::LoadFromRow() {
    for (const TTypeBox& type : TypeBoxes)
        (this->*type.Box)->setChecked(Row_.IntValue(type.Field) != 0);
    for (const TLimit& limit : Limits)
        (this->*limit.Edit)
            ->setText(Row_.Valid() ? QString::number(Row_.IntValue(limit.Field)) : "");
}

void TFilterPicturePage::clickPicType(QCheckBox* box) {
    // The click has already changed the box's state; when that left no type checked, the box is
    // rechecked before its field is written, so the stored value stays 1.
    if (!chkGetGif->isChecked() && !chkGetJpg->isChecked() && !chkGetPng->isChecked()) {
        AppMessage.Warning(window(), "You must select one picture type at least.");
        box->setChecked(true);
    }
    // Only the clicked box's field is written; the other two keep their stored values.
    for (const TTypeBox& type : TypeBoxes)
        if (this->*type.Box == box)
            Row_.SetValue(type.Field, box->isChecked() ? 1 : 0);
}

const TFilterPicturePage::TLimit* TFilterPicturePage::LimitOf(const QLineEdit* edit) const {
    for (const TLimit& limit : Limits)
        if (this->*limit.Edit == edit)
            return &limit;
    return nullptr;
}

void TFilterPicturePage::edtLimitExit(QLineEdit* edit) {
    const TLimit* limit = LimitOf(edit);
    // Without a row there is no partner value to check against and nowhere to store.
    if (!limit || !Row_.Valid())
        return;
    // Checked before it is stored: a minimum above its maximum would make the filter
    // refuse every picture.
    if (CheckLimitPair(edit))
        Row_.SetValue(limit->Field, edit->text().trimmed().toInt());
}

bool TFilterPicturePage::CheckLimitPair(QLineEdit* edit) {
    const TLimit* limit = LimitOf(edit);
    if (!limit)
        return true;
    bool number = false;
    const int v = edit->text().trimmed().toInt(&number);
    // The partner value comes from the row, not from the partner edit, so text the other edit
    // holds but never stored plays no part.
    const int p = Row_.IntValue(limit->Partner);
    // Zero on either side means no limit; equal values are accepted.
    const bool wrong = v > 0 && p > 0 && (limit->Minimum ? p < v : v < p);
    // Empty text makes toInt fail and leaves number false, so it is refused as well.
    if (number && !wrong)
        return true;
    Refuse(edit);
    return false;
}

void TFilterPicturePage::Refuse(QLineEdit* edit) {
    // Focus goes back into the edit so the value must be corrected before leaving, and the whole
    // text is selected for retyping.
    AppMessage.Warning(window(), "Invalid filter value.");
    edit->setFocus();
    edit->selectAll();
}
