#pragma once
// A titled group of radio buttons that answers with the index of the checked one, as the
// dialogs' radio groups ("Download", "Picture Name:") do.
#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

class TRadioGroup : public QGroupBox {
    Q_OBJECT
public:
    TRadioGroup(const QString& title, const QStringList& items, QWidget* parent = nullptr);

    // The index of the checked button, or -1 when none is checked.
    int ItemIndex() const;
    // Checks the button at index; an index outside the items leaves none checked.
    void SetItemIndex(int index);
    QRadioButton* Button(int index) const;
    int Count() const;

private:
    QButtonGroup* Buttons_;
};
