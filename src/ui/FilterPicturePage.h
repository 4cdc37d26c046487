#pragma once
// The "Picture" tab of the filter details: the three picture type boxes, the eight limit
// edits (width, height, file size and colour depth, each a minimum and a maximum) and the
// "Fit Printer Best..." button, bound to the current filter row.
//
// A type box writes its field when clicked; the last checked type cannot be cleared. A
// limit edit is checked against its partner when the user leaves it (CheckLimitPair) and
// writes its field only when the pair holds: a minimum above its maximum is reported and
// never stored.
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TFilterRow;

class TFilterPicturePage : public QWidget {
    Q_OBJECT
public:
    // One limit edit with its field and its partner (the definition is the page's own).
    struct TLimit;

    explicit TFilterPicturePage(TFilterRow& row, QWidget* parent = nullptr);

    // Shows the current row's values (nothing is written).
    void LoadFromRow();
    // Hints of the limit edits.
    void SetHints();

    // The rule of the type boxes after a click on box: when none of the three is checked,
    // beep, warn and check box again. Then box writes its field.
    void clickPicType(QCheckBox* box);
    // Leaving a limit edit: checks the pair, then writes the number into its field. A
    // wrong pair or an empty text is refused and leaves the field as it was.
    void edtLimitExit(QLineEdit* edit);
    // False (after the warning "Invalid filter value.", with the focus back in the edit and
    // its text selected) when the edit's value and its partner field contradict each
    // other, or the edit holds no number.
    bool CheckLimitPair(QLineEdit* edit);

    QCheckBox* chkGetGif = nullptr;
    QCheckBox* chkGetJpg = nullptr;
    QCheckBox* chkGetPng = nullptr;
    QLineEdit* edtMinWidth = nullptr;
    QLineEdit* edtMaxWidth = nullptr;
    QLineEdit* edtMinHeight = nullptr;
    QLineEdit* edtMaxHeight = nullptr;
    QLineEdit* edtMinSize = nullptr;
    QLineEdit* edtMaxSize = nullptr;
    QLineEdit* edtMinColor = nullptr;
    QLineEdit* edtMaxColor = nullptr;
    QPushButton* btnFitPrinter = nullptr;

signals:
    void fitPrinterClicked();

private:
    QWidget* BuildTypeGroup();
    QWidget* BuildLimitGroups();
    const TLimit* LimitOf(const QLineEdit* edit) const;
    void Refuse(QLineEdit* edit);

    TFilterRow& Row_;
};
