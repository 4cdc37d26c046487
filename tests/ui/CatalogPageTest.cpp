// The options dialog's Catalog page on the real dialog: the server chosen and its values in
// Kestra.ini, the change said to wait for the next start, no password in any written file;
// "Test" against the tests' own PostgreSQL server (a current, empty, older and newer
// catalog, nothing listening, no such database or user, TLS the server does not offer),
// answered off the window's thread; the password asked for when the server wants one, by
// "Test" and at start, and Cancel at start.
#include "ui/CatalogPage.h"
#include "TestDatabase.h"
#include "TestPostgres.h"
#include "core/Globals.h"
#include "core/IniOption.h"
#include "database/CatalogSchema.h"
#include "database/ServerPassword.h"
#include "ui/CatalogPassword.h"
#include "ui/DlgMessage.h"
#include "ui/OptionForm.h"

#include <QComboBox>
#include <QDirIterator>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QtTest>
#include <memory>

// Qt Test runs init before and cleanup after every slot, so each case starts with a fresh database
// folder, freshly loaded options, and no hooks or held server passwords left from the case before.
class CatalogPageTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void choosingTheServerWritesKestraIni();
    void testSaysWhatTheServerAnswers_data();
    void testSaysWhatTheServerAnswers();
    void testAsksForThePasswordAndWritesItNowhere();
    void startAsksForThePasswordAndCancelEnds();

private:
    // Clicks the server button first, as a user would, then copies host, port, database, user and
    // TLS mode into the page's controls.
    static void Fill(TCatalogPage& page, const TCatalogLocation& location);
    // The test server's catalog for the user that must give a password ("kestrel").
    static TCatalogLocation PasswordCatalog();
    // The texts of every file below the test's folder that hold text.
    QStringList FilesHolding(const QString& text) const;

    // Made anew in init and reset in cleanup; its folder is where PGPASSFILE points and what
    // FilesHolding searches.
    std::unique_ptr<TTestDatabase> Db_;
    // The text of every message box shown during the case, in order, as caught by the hook set in
    // init.
    QStringList Boxes_;
};

void CatalogPageTest::init() {
    Db_ = std::make_unique<TTestDatabase>();
    LoadOptions();
    // Only what a test gives: no password from the environment or a password file.
    qunsetenv("PGPASSWORD");
    // libpq reads PGPASSFILE, so a password file in the user's home cannot supply a password here.
    qputenv("PGPASSFILE", QByteArray::fromStdString(Db_->Dir() + "/no-pgpass"));
    Boxes_.clear();
    // Every box is answered Ok at once, so no case blocks on a modal dialog, and its text is kept
    // for the checks.
    SetDlgAnswerHook([this](TDlgBoxKind, const QString& text, QMessageBox::StandardButtons) {
        Boxes_ << text;
        return QMessageBox::Ok;
    });
}

void CatalogPageTest::cleanup() {
    // The password hooks capture locals of the finished case by reference, so they must go before
    // those locals are gone; forgetting held passwords keeps the next case asking.
    SetDlgAnswerHook({});
    SetCatalogPasswordHook({});
    ForgetServerPasswords();
    Db_.reset();
}

void CatalogPageTest::Fill(TCatalogPage& page, const TCatalogLocation& location) {
    page.rbServer->click();
    page.edtCatalogHost->setText(QString::fromStdString(location.Host));
    page.seCatalogPort->setValue(location.Port);
    page.edtCatalogDatabase->setText(QString::fromStdString(location.Database));
    page.edtCatalogUser->setText(QString::fromStdString(location.User));
    page.cbCatalogSslMode->setCurrentText(QString::fromStdString(location.SslMode));
}

TCatalogLocation CatalogPageTest::PasswordCatalog() {
    TTestPostgres& server = TTestPostgres::Server();
    // A new database for each call, so cases never share tables.
    TCatalogLocation location = server.NewDatabase();
    const std::string user = TestPostgresPasswordUser;
    // The DO block creates the role only when it is missing, so later calls against the same
    // server do not fail on an existing role; "kestrel" is the answer the hooks give and the text
    // FilesHolding looks for.
    server.Exec("postgres", "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = '" +
                                user + "') THEN CREATE ROLE " + user +
                                " LOGIN PASSWORD 'kestrel'; END IF; END $$");
    server.Exec("postgres", "GRANT ALL ON DATABASE " + location.Database + " TO " + user);
    location.User = user;
    return location;
}

QStringList CatalogPageTest::FilesHolding(const QString& text) const {
    QStringList files;
    // Hidden files and every subfolder are searched; a file that cannot be opened is skipped, and
    // the result holds file paths, not their contents.
    QDirIterator it(QString::fromStdString(Db_->Dir()), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
            files << file.fileName();
    }
    return files;
}

void CatalogPageTest::choosingTheServerWritesKestraIni() {
    auto form = std::make_unique<TfrmOption>();
    TCatalogPage& page = *form->CatalogPage;
    QCOMPARE(form->pcAll->tabText(form->pcAll->indexOf(&page)), QString("Catalog"));
    // Fresh options start on this computer, with the server group disabled until the server button
    // is chosen.
    QVERIFY(page.rbThisComputer->isChecked());
    QVERIFY(!page.gbServer->isEnabled());
    TCatalogLocation server;
    server.Kind = TCatalogKind::PostgreSQL;
    server.Host = "db.example.lan";
    server.Port = 5433;
    server.Database = "pictures";
    server.User = "ann";
    server.SslMode = "verify-full";
    Fill(page, server);
    page.seLeaseSeconds->setValue(300); // how soon another machine may take a search over
    QVERIFY(page.gbServer->isEnabled());
    QTest::mouseClick(form->btnOK, Qt::LeftButton);
    QCOMPARE(form->result(), int(QDialog::Accepted));
    // Exactly one box: it must name the chosen server through Describe, say the change waits for
    // the next start, and mention --copy-catalog.
    QCOMPARE(Boxes_.size(), 1);
    QVERIFY2(Boxes_[0].contains("next start") &&
                 Boxes_[0].contains(QString::fromStdString(server.Describe())),
             qPrintable(Boxes_[0]));
    QVERIFY2(Boxes_[0].contains("--copy-catalog"), qPrintable(Boxes_[0]));
    // Saving and loading again shows the values survive Kestra.ini, checked both as a location and
    // as lines of the file.
    SaveOptions();
    LoadOptions();
    QCOMPARE(CatalogInOptions(IniOptions), server);
    QFile ini(QString::fromStdString(GetIniFileName()));
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    // Each line is only looked for somewhere in the file's text; neither their order nor their
    // section is checked.
    for (const char* line :
         {"[Catalog]", "Kind=postgresql", "Host=db.example.lan", "Port=5433", "Database=pictures",
          "User=ann", "SslMode=verify-full", "LeaseSeconds=300"})
        QVERIFY2(text.contains(line), line);

    // Back to this computer: the server's values stay for another time; an unchanged
    // catalog says nothing.
    form = std::make_unique<TfrmOption>();
    // A new dialog reads the saved options, so it opens on the server choice with the same values.
    QVERIFY(form->CatalogPage->rbServer->isChecked());
    QCOMPARE(form->CatalogPage->Chosen(), server);
    form->CatalogPage->rbThisComputer->click();
    QTest::mouseClick(form->btnOK, Qt::LeftButton);
    // Switching back adds a second box naming this computer's Kestra.mdb, while the server's host
    // stays in the options for later.
    QCOMPARE(Boxes_.size(), 2);
    QVERIFY(Boxes_[1].contains("this computer's Kestra.mdb"));
    QVERIFY(!CatalogInOptions(IniOptions).IsServer());
    QCOMPARE(IniOptions.CatalogHost.Get(), server.Host);
    form = std::make_unique<TfrmOption>();
    QTest::mouseClick(form->btnOK, Qt::LeftButton);
    // A third dialog closed without a change adds no box, so the count stays at 2.
    QCOMPARE(Boxes_.size(), 2);
}

void CatalogPageTest::testSaysWhatTheServerAnswers_data() {
    // "catalog" names how the test sets the location up; "said" lists parts that must all appear
    // in the answer label.
    QTest::addColumn<QString>("catalog");
    QTest::addColumn<QStringList>("said");
    const QString newest = QString::number(CatalogSchemaVersion);
    QTest::newRow("current") << "current"
                             << QStringList{"answers", "may make tables",
                                            "current (version " + newest + ")"};
    QTest::newRow("empty") << "empty"
                           << QStringList{"answers", "An empty database: Kestra will make its "
                                                     "tables."};
    QTest::newRow("older") << "older"
                           << QStringList{"upgraded from version 2 to version " + newest};
    QTest::newRow("newer") << "newer" << QStringList{"newer than this Kestra", "refuses"};
    QTest::newRow("nothing listens") << "port" << QStringList{"nothing answers on 127.0.0.1:1"};
    QTest::newRow("no such database")
        << "database" << QStringList{"has no database \"nosuchcatalog\""};
    QTest::newRow("no such user") << "user" << QStringList{"knows no user \"nobody_here\""};
    QTest::newRow("TLS refused") << "tls" << QStringList{"TLS mode \"require\""};
}

void CatalogPageTest::testSaysWhatTheServerAnswers() {
    if (!TTestPostgres::Available())
        QSKIP(TTestPostgres::MissingReason().c_str());
    QFETCH(QString, catalog);
    QFETCH(QStringList, said);
    TTestPostgres& server = TTestPostgres::Server();
    TCatalogLocation location = server.NewDatabase();
    if (catalog == "current" || catalog == "older" || catalog == "newer") {
        // The version rows first bring the new database to the current schema, then overwrite its
        // version: with a schema version of N, "current" writes N, "older" writes 2 and "newer"
        // writes N+1.
        QVERIFY(UpgradeCatalog(location).Problem.empty());
        const int version = catalog == "current" ? CatalogSchemaVersion
                            : catalog == "older" ? 2
                                                 : CatalogSchemaVersion + 1;
        server.Exec(location.Database,
                    "update CatalogVersion set Version = " + std::to_string(version));
    } else if (catalog == "port") {
        location.Port = 1; // a privileged port no test server takes
    } else if (catalog == "database") {
        location.Database = "nosuchcatalog";
    } else if (catalog == "user") {
        location.User = "nobody_here";
    } else if (catalog == "tls") {
        location.SslMode = "require"; // the test server offers no TLS
    }
    TfrmOption form;
    TCatalogPage& page = *form.CatalogPage;
    Fill(page, location);
    QTest::mouseClick(page.btnCatalogTest, Qt::LeftButton);
    // The answer comes later: the dialog goes on meanwhile.
    QVERIFY(page.Testing());
    QVERIFY(!page.btnCatalogTest->isEnabled());
    // QTRY processes events while it polls for up to 20 s, which lets the answer reach the page.
    QTRY_VERIFY_WITH_TIMEOUT(!page.Testing(), 20000);
    QVERIFY(page.btnCatalogTest->isEnabled());
    const QString answer = page.lblCatalogTest->text();
    for (const QString& part : said)
        QVERIFY2(answer.contains(part), qPrintable(answer));
    if (catalog == "older") // the test only reads
        QCOMPARE(server.QueryFirst(location.Database, "select Version from CatalogVersion"), 2);
}

void CatalogPageTest::testAsksForThePasswordAndWritesItNowhere() {
    if (!TTestPostgres::Available())
        QSKIP(TTestPostgres::MissingReason().c_str());
    const TCatalogLocation location = PasswordCatalog();
    QList<bool> asked;
    // The hook records each question's refused flag; its first answer is wrong, so a second
    // question must follow with refused set, and that one gets the real password.
    SetCatalogPasswordHook([&](const TCatalogLocation& where, bool refused) {
        if (!(where == location))
            qFatal("asked for the password of another catalog");
        asked << refused;
        return std::optional<std::string>(asked.size() == 1 ? "wrong" : "kestrel");
    });
    TfrmOption form;
    TCatalogPage& page = *form.CatalogPage;
    Fill(page, location);
    QTest::mouseClick(page.btnCatalogTest, Qt::LeftButton);
    // Both conditions are awaited together, because the questions come while the check is still
    // running.
    QTRY_VERIFY_WITH_TIMEOUT(!page.Testing() && asked.size() == 2, 20000);
    QCOMPARE(asked, (QList<bool>{false, true}));
    QVERIFY2(page.lblCatalogTest->text().contains("An empty database"),
             qPrintable(page.lblCatalogTest->text()));
    // The accepted password stays held in the process after "Test".
    QCOMPARE(HeldServerPassword(location), std::optional<std::string>("kestrel"));

    QTest::mouseClick(form.btnOK, Qt::LeftButton);
    SaveOptions();
    QCOMPARE(IniOptions.CatalogUser.Get(), std::string(TestPostgresPasswordUser));
    // No file below the test's folder, Kestra.ini included, may contain the password after saving.
    QCOMPARE(FilesHolding("kestrel"), QStringList());
}

void CatalogPageTest::startAsksForThePasswordAndCancelEnds() {
    if (!TTestPostgres::Available())
        QSKIP(TTestPostgres::MissingReason().c_str());
    const TCatalogLocation location = PasswordCatalog();
    int asked = 0;
    // An empty optional is what the hook returns for Cancel.
    std::optional<std::string> answer; // Cancel
    SetCatalogPasswordHook([&](const TCatalogLocation&, bool) {
        ++asked;
        return answer;
    });
    std::string problem;
    // Cancel makes the call fail after one question, with nothing held and a problem that names
    // Kestra.ini and says nothing was changed.
    QVERIFY(!ObtainCatalogPassword(location, problem));
    QCOMPARE(asked, 1);
    QVERIFY(!HeldServerPassword(location));
    QVERIFY2(problem.find("Nothing was changed") != std::string::npos, problem.c_str());
    QVERIFY2(problem.find(GetIniFileName()) != std::string::npos, problem.c_str());
    answer = "kestrel";
    QVERIFY(ObtainCatalogPassword(location, problem));
    QCOMPARE(asked, 2);
    // Every later connection of the process gets it: the catalog is read without asking.
    QCOMPARE(ReadCatalogState(location).Kind, TCatalogState::TKind::Empty);
    // A second call with the password held returns true at once, so the count stays at 2.
    QVERIFY(ObtainCatalogPassword(location, problem));
    QCOMPARE(asked, 2);
    // A server that needs no password is not asked about; one that cannot be used is
    // named at once.
    ForgetServerPasswords();
    TCatalogLocation trusted = TTestPostgres::Server().NewDatabase();
    // After forgetting, a new database for the default user needs no password, so the call
    // succeeds without the hook; on port 1 it fails, and its problem says nothing answers, still
    // without a question.
    QVERIFY(ObtainCatalogPassword(trusted, problem));
    trusted.Port = 1;
    QVERIFY(!ObtainCatalogPassword(trusted, problem));
    QVERIFY2(problem.find("nothing answers") != std::string::npos, problem.c_str());
    QCOMPARE(asked, 2);
}

QTEST_MAIN(CatalogPageTest)
#include "CatalogPageTest.moc"
