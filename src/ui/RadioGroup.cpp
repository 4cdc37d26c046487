/*
 * Each item becomes a radio button in a vertical layout and in a QButtonGroup that keeps one
 * checked; every method reads or sets buttons through that group.
 */
#include "ui/RadioGroup.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QVBoxLayout>

TRadioGroup::TRadioGroup(const QString& title, const QStringList& items, QWidget* parent)
    : QGroupBox(title, parent), Buttons_(new QButtonGroup(this)) {
    auto* layout = new QVBoxLayout(this);
    for (int index = 0; index < items.size(); ++index) {
        auto* button = new QRadioButton(items[index]);
        // The button's id is its item index, so checkedId and button(index) give item positions
        // directly.
        Buttons_->addButton(button, index);
        layout->addWidget(button);
    }
}

int TRadioGroup::ItemIndex() const {
    return Buttons_->checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
    if (index >= 0 && index < Count()) {
        Buttons_->button(index)->setChecked(true);
        return;
    }
    // Exclusive groups do not let the checked button be unchecked directly.
    Buttons_->setExclusive(false);
    for (QAbstractButton* button : Buttons_->buttons())
        button->setChecked(false);
    // Exclusive again, so a later click checks one button only.
    Buttons_->setExclusive(true);
}

QRadioButton* TRadioGroup::Button(int index) const {
    return qobject_cast<QRadioButton*>(Buttons_->button(index));
}

int TRadioGroup::Count() const {
    return static_cast<int>(Buttons_->buttons().size());
}
