// A real process for the compaction tests: on the Kestra.mdb of a folder it writes rows
// through the program's own connections (which leave them in the WAL, as a running Kestra
// does), then compacts the file as every start does, and kills itself with SIGKILL at the
// named step of the compaction.
//
//     CompactionVictim <folder> <rows to write> <step: none | LeftoverRemoved | WalFolded |
//                      CopyWritten | CopyReady | Swapped | WalRemoved>
//
// Exits 0 when the compaction ran to its end (step "none"), 1 when it failed, 2 on wrong
// arguments.
#include "core/Globals.h"
#include "database/Compaction.h"
#include "database/Connection.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <map>
#include <string>

namespace {
const std::map<std::string, TCompactionStep> Steps = {
    {"LeftoverRemoved", TCompactionStep::LeftoverRemoved},
    {"WalFolded", TCompactionStep::WalFolded},
    {"CopyWritten", TCompactionStep::CopyWritten},
    {"CopyReady", TCompactionStep::CopyReady},
    {"Swapped", TCompactionStep::Swapped},
    {"WalRemoved", TCompactionStep::WalRemoved}};

void WriteRows(int count) {
    TConnection connection;
    for (int n = 0; n < count; ++n) {
        QSqlQuery query =
            connection.Prepare("insert into Search (SearchId, SearchName, SearchKeyword) "
                               "select ifnull(max(SearchId), 0) + 1, ?, 'k' from Search");
        query.addBindValue(QStringLiteral("victim %1").arg(n));
        connection.RunInTransaction(query);
    }
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::string(argv[3]) != "none" && !Steps.count(argv[3]))) {
        std::fprintf(stderr, "usage: %s <folder> <rows> <step>\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    SetProgramDir(argv[1]);
    WriteRows(std::stoi(argv[2]));
    if (std::string(argv[3]) != "none") {
        const TCompactionStep killAt = Steps.at(argv[3]);
        SetCompactionObserver([killAt](TCompactionStep step) {
            if (step == killAt)
                std::raise(SIGKILL);
        });
    }
    return RebuildDatabase() ? 0 : 1;
}
