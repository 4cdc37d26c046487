#pragma once
// The "Test Engines" dialog: fetches page 1 of every switched-on engine for a keyword and
// shows, for each, the status, the records found, the time and the error; below, the
// "Engines" report of the definitions read at start. Nothing is stored. The requests run
// on threads of their own; results for a dialog that is gone are dropped.
#include "web/EngineProbe.h"

#include <QDialog>
#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

class TTestEnginesForm : public QDialog {
    Q_OBJECT
public:
    explicit TTestEnginesForm(const QString& keyword, QWidget* parent = nullptr);

    // Starts the probes (also the "Test" button).
    void RunTests();
    // Probes started by the last RunTests that have not reported yet.
    int Pending() const { return Pending_; }

    QLineEdit* edtKeyword = nullptr;
    QPushButton* btnTest = nullptr;
    QTableWidget* tblResults = nullptr;
    QPlainTextEdit* memReport = nullptr;

    enum TColumn { ColEngine, ColStatus, ColRecords, ColTime, ColError, ColumnCount };

private:
    void ShowResult(int row, const TEngineProbe& probe);

    int Pending_ = 0;
    // Tells late results which run they belong to.
    std::shared_ptr<int> Run_ = std::make_shared<int>(0);
};
