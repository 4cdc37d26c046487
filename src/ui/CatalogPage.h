#pragma once
// The options dialog's "Catalog" page: where the catalog lies, this computer's Kestra.mdb
// (the default) or a database on a PostgreSQL server (host, port, database, user, TLS
// mode), read from and written to Kestra.ini's section [Catalog]. It has no password
// field: a password is typed when the server asks for it and held in memory only
// (CatalogPassword.h). "Test" asks the server on a helper thread, the window going on
// meanwhile, and shows its answers below the button.
#include "core/CatalogLocation.h"

#include <QWidget>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
struct TServerCheck;

class TCatalogPage : public QWidget {
    Q_OBJECT
public:
    explicit TCatalogPage(QWidget* parent = nullptr);
    ~TCatalogPage() override;

    // Fills the controls from the options (Kestra.ini's [Catalog]).
    void FromOptions();
    // Copies the controls into the options; the caller saves them.
    void ToOptions() const;
    // The catalog the controls name.
    TCatalogLocation Chosen() const;

    // Asks the server the controls name, off the window's thread.
    void btnTestClick();
    // True while a test waits for the server.
    bool Testing() const { return Testing_; }

    QRadioButton* rbThisComputer = nullptr;
    QRadioButton* rbServer = nullptr;
    QGroupBox* gbServer = nullptr;
    QLineEdit* edtCatalogHost = nullptr;
    QSpinBox* seCatalogPort = nullptr;
    QLineEdit* edtCatalogDatabase = nullptr;
    QLineEdit* edtCatalogUser = nullptr;
    QComboBox* cbCatalogSslMode = nullptr;
    QSpinBox* seLeaseSeconds = nullptr;
    QPushButton* btnCatalogTest = nullptr;
    QLabel* lblCatalogTest = nullptr;

private:
    void BuildControls();
    void KindChanged();
    // The test's answer, on the window's thread: a password asked for when the server
    // wants one, else the findings shown.
    void TestDone(const TCatalogLocation& location, const TServerCheck& check);
    void StartTest(const TCatalogLocation& location);

    // Shared with the helper thread, which hands its answer only to a page still there.
    std::shared_ptr<struct TCatalogPageLink> Link_;
    bool Testing_ = false;
};
