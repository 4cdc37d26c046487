/*
 * Builds the Catalog page's controls, fills them from IniOptions and writes them back. It also
 * tests a server on a detached helper thread. That thread reaches the page only through the shared
 * TCatalogPageLink: the destructor clears the page pointer under the link's mutex, and the thread
 * posts TestDone to the page's thread while holding the same lock, so an answer for a page that is
 * gone is dropped. TestDone may ask for a password, remember it and start the same test again.
 * Testing_ keeps the Test button disabled while a test is in flight.
 */
#include "ui/CatalogPage.h"

#include "core/Globals.h"
#include "core/IniOption.h"
#include "database/ServerCheck.h"
#include "database/ServerPassword.h"
#include "ui/CatalogPassword.h"
#include "ui/DialogParts.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <mutex>
#include <thread>

// The page as the helper thread sees it: null once the page is gone.
struct TCatalogPageLink {
    // Held by the destructor while it clears Page, and by the helper thread while it checks Page
    // and posts to it.
    std::mutex Mutex;
    // Set by the constructor and cleared by the destructor; the helper thread posts only while it
    // is non-null.
    TCatalogPage* Page = nullptr;
};

namespace {
// The values the TLS combo box lists, in this order; FromOptions selects "prefer" when IsSslMode
// rejects the stored text.
constexpr const char* SslModeNames[] = {"disable", "allow",     "prefer",
                                        "require", "verify-ca", "verify-full"};

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}
} // namespace

TCatalogPage::TCatalogPage(QWidget* parent)
    : QWidget(parent), Link_(std::make_shared<TCatalogPageLink>()) {
    // The link must point at the page before any test can start, since a test's thread copies the
    // link and not the page.
    Link_->Page = this;
    BuildControls();
    connect(rbServer, &QRadioButton::toggled, this, &TCatalogPage::KindChanged);
    connect(btnCatalogTest, &QPushButton::clicked, this, &TCatalogPage::btnTestClick);
    FromOptions();
}

TCatalogPage::~TCatalogPage() {
    // Taking the lock waits for a helper thread that is posting right now; once Page is null, no
    // later answer can reach this page.
    std::lock_guard lock(Link_->Mutex);
    Link_->Page = nullptr;
}

void TCatalogPage::BuildControls() {
    rbThisComputer = new QRadioButton(tr("This computer (Kestra.mdb)"));
    rbServer = new QRadioButton(tr("PostgreSQL server"));
    edtCatalogHost = new QLineEdit;
    edtCatalogHost->setPlaceholderText(QStringLiteral("localhost"));
    seCatalogPort = new QSpinBox;
    // The spin box holds Chosen's port to 1..65535, so no range check is needed when the options
    // are written.
    seCatalogPort->setRange(1, 65535);
    edtCatalogDatabase = new QLineEdit;
    edtCatalogDatabase->setPlaceholderText(QStringLiteral("kestra"));
    edtCatalogUser = new QLineEdit;
    edtCatalogUser->setPlaceholderText(tr("your login name"));
    cbCatalogSslMode = new QComboBox;
    for (const char* mode : SslModeNames)
        cbCatalogSslMode->addItem(QString::fromLatin1(mode));
    cbCatalogSslMode->setToolTip(tr("TLS mode (libpq's sslmode): require and stronger refuse a "
                                    "server without TLS; verify-ca and verify-full check its "
                                    "certificate against ~/.postgresql/root.crt"));
    seLeaseSeconds = new QSpinBox;
    seLeaseSeconds->setRange(MinLeaseSeconds, MaxLeaseSeconds);
    seLeaseSeconds->setSuffix(tr(" s"));
    seLeaseSeconds->setToolTip(
        tr("A search runs on one machine at a time. When that machine stops renewing its "
           "hold (it died, or lost the network), the search may be started on another one "
           "after this time."));
    btnCatalogTest = new QPushButton(tr("Test"));
    lblCatalogTest = new QLabel;
    lblCatalogTest->setWordWrap(true);
    lblCatalogTest->setTextInteractionFlags(Qt::TextSelectableByMouse);
    gbServer = new QGroupBox;
    auto* form = new QFormLayout(gbServer);
    form->addRow(tr("Host:"), edtCatalogHost);
    form->addRow(tr("Port:"), seCatalogPort);
    form->addRow(tr("Database:"), edtCatalogDatabase);
    form->addRow(tr("User:"), edtCatalogUser);
    form->addRow(tr("TLS mode:"), cbCatalogSslMode);
    form->addRow(tr("Search free after:"), seLeaseSeconds);
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(btnCatalogTest);
    testRow->addStretch();
    form->addRow(testRow);
    form->addRow(lblCatalogTest);
    auto* password = new QLabel(
        tr("No password is written to Kestra.ini: Kestra takes it from the password file "
           "~/.pgpass or PGPASSWORD, or asks for it and keeps it in memory until it ends."));
    password->setWordWrap(true);
    auto* note = new QLabel(tr("Kestra uses the catalog it started with until it ends: a "
                               "change takes effect at its next start."));
    note->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Where Kestra keeps its catalog of searches and pictures:")));
    layout->addWidget(rbThisComputer);
    layout->addWidget(rbServer);
    layout->addWidget(gbServer);
    layout->addWidget(password);
    layout->addWidget(note);
    layout->addStretch();
    NameControls({{rbThisComputer, "rbThisComputer"},
                  {rbServer, "rbServer"},
                  {gbServer, "gbServer"},
                  {edtCatalogHost, "edtCatalogHost"},
                  {seCatalogPort, "seCatalogPort"},
                  {edtCatalogDatabase, "edtCatalogDatabase"},
                  {edtCatalogUser, "edtCatalogUser"},
                  {cbCatalogSslMode, "cbCatalogSslMode"},
                  {seLeaseSeconds, "seLeaseSeconds"},
                  {btnCatalogTest, "btnCatalogTest"},
                  {lblCatalogTest, "lblCatalogTest"}});
}

void TCatalogPage::FromOptions() {
    const TCatalogLocation location = CatalogInOptions(IniOptions);
    // The server's fields as Kestra.ini has them, also while the file is chosen.
    edtCatalogHost->setText(Text(IniOptions.CatalogHost.Get()));
    seCatalogPort->setValue(IniOptions.CatalogPort);
    seLeaseSeconds->setValue(IniOptions.CatalogLeaseSeconds);
    edtCatalogDatabase->setText(Text(IniOptions.CatalogDatabase.Get()));
    edtCatalogUser->setText(Text(IniOptions.CatalogUser.Get()));
    const std::string mode = IniOptions.CatalogSslMode.Get();
    // setCurrentText on this non-editable box leaves the selection as it was when the text matches
    // no item, so an unknown stored mode is replaced by a listed one.
    cbCatalogSslMode->setCurrentText(Text(IsSslMode(mode) ? mode : "prefer"));
    (location.IsServer() ? rbServer : rbThisComputer)->setChecked(true);
    // Called explicitly because on the first fill neither button was checked. Checking
    // rbThisComputer then emits no toggled from rbServer, so without this call the group box would
    // keep its default enabled state.
    KindChanged();
}

TCatalogLocation TCatalogPage::Chosen() const {
    TCatalogLocation location;
    // With the file chosen, the result is a default-constructed location, whatever the server
    // fields hold.
    if (!rbServer->isChecked())
        return location;
    location.Kind = TCatalogKind::PostgreSQL;
    const QString host = edtCatalogHost->text().trimmed();
    const QString database = edtCatalogDatabase->text().trimmed();
    // An empty or blank field takes the value its placeholder shows, e.g. "   " becomes
    // "localhost" and " db1 " becomes "db1". The user may stay empty.
    location.Host = host.isEmpty() ? "localhost" : host.toStdString();
    location.Port = seCatalogPort->value();
    location.Database = database.isEmpty() ? "kestra" : database.toStdString();
    location.User = edtCatalogUser->text().trimmed().toStdString();
    location.SslMode = cbCatalogSslMode->currentText().toStdString();
    return location;
}

void TCatalogPage::ToOptions() const {
    const TCatalogLocation location = Chosen();
    // The kind is written in both cases; the lease time, like the other server fields, only when
    // the server is chosen.
    IniOptions.CatalogKind = location.IsServer() ? "postgresql" : "sqlite";
    if (!location.IsServer())
        return; // the server's fields stay as Kestra.ini has them
    IniOptions.CatalogHost = location.Host;
    IniOptions.CatalogPort = location.Port;
    IniOptions.CatalogDatabase = location.Database;
    IniOptions.CatalogUser = location.User;
    IniOptions.CatalogSslMode = location.SslMode;
    IniOptions.CatalogLeaseSeconds = seLeaseSeconds->value();
}

void TCatalogPage::KindChanged() {
    gbServer->setEnabled(rbServer->isChecked());
    // The button is enabled only with the server chosen and no test in flight; TestDone calls this
    // to turn it back on.
    btnCatalogTest->setEnabled(rbServer->isChecked() && !Testing_);
}

void TCatalogPage::btnTestClick() {
    // btnTestClick is public and callable without the button, so it checks both conditions itself
    // instead of relying on the button being disabled.
    if (!Testing_ && rbServer->isChecked())
        StartTest(Chosen());
}

void TCatalogPage::StartTest(const TCatalogLocation& location) {
    Testing_ = true;
    btnCatalogTest->setEnabled(false);
    lblCatalogTest->setText(tr("Asking %1...").arg(Text(location.Describe())));
    // The lambda holds its own shared_ptr to the link, so the link outlives the page, and its own
    // copy of the location.
    std::thread([link = Link_, location] {
        // The check runs before the lock is taken, so a slow server never holds up the page's
        // destructor.
        const TServerCheck check = CheckCatalogServer(location);
        std::lock_guard lock(link->Mutex);
        // The null check and the post happen under one lock, so the page cannot be destroyed
        // between them.
        if (TCatalogPage* page = link->Page)
            QMetaObject::invokeMethod(
                page, [page, location, check] { page->TestDone(location, check); },
                Qt::QueuedConnection);
    }).detach();
}

void TCatalogPage::TestDone(const TCatalogLocation& location, const TServerCheck& check) {
    // Cleared before KindChanged so the button comes back on if the server is still chosen.
    Testing_ = false;
    KindChanged();
    if (IsPasswordFault(check.Fault)) {
        // refused tells a wrong password apart from a missing one, so the prompt can say the last
        // one was refused.
        const bool refused = check.Fault == TServerFault::PasswordWrong;
        if (const auto password = AskCatalogPassword(this, location, refused)) {
            RememberServerPassword(location, *password);
            // Retries the same location, not the controls' current values, and disables the button
            // again; a cancelled prompt falls through to show the server's answer.
            StartTest(location);
            return;
        }
    }
    lblCatalogTest->setText(Text(check.Said));
}
