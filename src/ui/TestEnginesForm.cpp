/*
 * Builds the engine test dialog and runs one probe per switched-on engine, each on a detached
 * thread of its own. RunTests adds a "testing..." row for each engine. Each thread calls
 * ProbeEngine and posts its result back to the application's thread, where ShowResult fills that
 * row and counts Pending_ down. A token held only in Run_ tells a posted result whether it still
 * belongs to the newest run, and a QPointer tells it whether the dialog still exists.
 */
#include "ui/TestEnginesForm.h"

#include "core/Globals.h"
#include "engines/EngineCatalog.h"
#include "engines/EngineHeaders.h"
#include "web/SearchControl.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <thread>

TTestEnginesForm::TTestEnginesForm(const QString& keyword, QWidget* parent) : QDialog(parent) {
    setObjectName("frmTestEngines");
    setWindowTitle(tr("Test Engines"));
    // An empty keyword falls back to a fixed default word.
    edtKeyword = new QLineEdit(keyword.isEmpty() ? QString("kestrel") : keyword);
    edtKeyword->setObjectName("edtKeyword");
    btnTest = new QPushButton(tr("Test"));
    btnTest->setObjectName("btnTest");
    btnTest->setDefault(true);
    tblResults = new QTableWidget(0, ColumnCount);
    tblResults->setObjectName("tblResults");
    tblResults->setHorizontalHeaderLabels(
        {tr("Engine"), tr("Status"), tr("Records"), tr("Time (ms)"), tr("Error")});
    tblResults->horizontalHeader()->setStretchLastSection(true);
    tblResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    memReport = new QPlainTextEdit;
    memReport->setObjectName("memReport");
    memReport->setReadOnly(true);
    TEngineCatalogPtr catalog = CurrentEngines();
    QStringList report;
    for (const std::string& line : catalog->Report)
        report << QString::fromStdString(line);
    // The catalog's own report is empty when its definitions were read without remarks, so a
    // single line says so. The contact report is appended in either case.
    if (report.isEmpty())
        report << tr("Every engine definition was read.");
    for (const std::string& line : ContactReport(*catalog, IniOptions.Contact.Get()))
        report << QString::fromStdString(line);
    memReport->setPlainText(report.join('\n'));

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(tr("Keyword:")));
    row->addWidget(edtKeyword, 1);
    row->addWidget(btnTest);
    auto* close = new QPushButton(tr("Close"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(tblResults, 3);
    layout->addWidget(new QLabel(tr("Engines:")));
    layout->addWidget(memReport, 1);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(720, 420);
    connect(btnTest, &QPushButton::clicked, this, &TTestEnginesForm::RunTests);
}

void TTestEnginesForm::RunTests() {
    const std::string keyword = edtKeyword->text().trimmed().toStdString();
    tblResults->setRowCount(0);
    // A new token replaces the old one. Run_ held the only strong reference, so every weak pointer
    // of the previous run expires here. Their late results, whose row numbers refer to the cleared
    // table, are then dropped.
    Run_ = std::make_shared<int>(*Run_ + 1);
    // Reset rather than counted down for each dropped result, because results of earlier runs
    // never reach ShowResult.
    Pending_ = 0;
    for (const TEngineDefinitionPtr& engine : CurrentEngines()->Engines) {
        if (!IsEngineOn(*engine))
            continue;
        const int row = tblResults->rowCount();
        tblResults->insertRow(row);
        tblResults->setItem(row, ColEngine,
                            new QTableWidgetItem(QString::fromStdString(engine->Caption)));
        tblResults->setItem(row, ColStatus, new QTableWidgetItem(tr("testing...")));
        ++Pending_;
        // One thread an engine, so that a slow engine holds up no other.
        QPointer<TTestEnginesForm> guard(this);
        std::weak_ptr<int> run = Run_;
        // The thread copies the engine pointer, keyword, row and both guards. It is detached, so a
        // probe that outlives the dialog still runs to its end, and only its result is discarded.
        std::thread([engine, keyword, row, guard, run] {
            TEngineProbe probe = ProbeEngine(engine, keyword);
            // Posted to qApp's thread so that the table is touched only there; both checks run
            // there too, just before the dialog is used.
            QMetaObject::invokeMethod(
                qApp,
                [guard, run, row, probe] {
                    if (guard && !run.expired())
                        guard->ShowResult(row, probe);
                },
                Qt::QueuedConnection);
        }).detach();
    }
}

void TTestEnginesForm::ShowResult(int row, const TEngineProbe& probe) {
    auto set = [&](int column, const QString& text) {
        tblResults->setItem(row, column, new QTableWidgetItem(text));
    };
    set(ColStatus, QString::fromStdString(probe.Status));
    set(ColRecords, QString::number(probe.Records));
    set(ColTime, QString::number(probe.Milliseconds));
    set(ColError, QString::fromStdString(probe.Error));
    --Pending_;
}
