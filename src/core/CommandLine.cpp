/*
 * Decides from the arguments alone, before any window exists, whether the program exits at once
 * and with which status. Only the exact single arguments "--version" and "--help" are answered,
 * and every other non-empty list is refused with status 2.
 */
#include "core/CommandLine.h"

#include "core/Globals.h"

namespace {
constexpr const char* HelpText =
    "Usage: kestra [--help | --version]\n"
    "       kestra --export SEARCH --format csv|jsonl|html [--out PATH]\n"
    "       kestra --copy-catalog FROM TO\n"
    "Kestra harvests pictures from image-search engines; it is used through its window.\n"
    "\n"
    "  --help     shows this text and exits\n"
    "  --version  shows the version and exits\n"
    "  --export   writes the pictures of the search SEARCH (its name or number) with their\n"
    "             credits as CSV, JSON Lines or an HTML credits page, to PATH or to standard\n"
    "             output; reads the catalog only, also while Kestra runs; exit status 2\n"
    "             when there is no such search\n"
    "  --copy-catalog  copies a whole catalog (searches, filters, pictures, provenance,\n"
    "             engine reports, page counters) from FROM to TO, each a Kestra.mdb path\n"
    "             or postgresql://user@host:port/database?sslmode=MODE, and checks the\n"
    "             counts; the picture files stay where they are; the password comes from\n"
    "             PGPASSWORD or ~/.pgpass; exit status 2 when TO already holds searches\n"
    "\n"
    "A copy in a folder it can write keeps Kestra.ini, Kestra.mdb and kestra-download/\n"
    "beside the program. An installed program keeps Kestra.ini in $XDG_CONFIG_HOME/kestra\n"
    "(~/.config/kestra) and Kestra.mdb and kestra-download/ in $XDG_DATA_HOME/kestra\n"
    "(~/.local/share/kestra).\n";
} // namespace

int AnswerCommandLine(const std::vector<std::string>& arguments, std::ostream& out,
                      std::ostream& err) {
    if (arguments.empty())
        return NoExit;
    // Both answers require the argument to stand alone; a second argument falls through to the
    // refusal below.
    if (arguments.size() == 1 && arguments[0] == "--version") {
        out << AppTitle << "\n";
        return 0;
    }
    if (arguments.size() == 1 && arguments[0] == "--help") {
        out << HelpText;
        return 0;
    }
    // The first argument that is not understood, or the one too many.
    const bool known = arguments[0] == "--version" || arguments[0] == "--help";
    err << "kestra: "
        << (known ? "too many arguments" : "unknown argument \"" + arguments[0] + "\"")
        << " (kestra --help lists the arguments)\n";
    // Status 2 marks a usage error, apart from the 0 of an answered question.
    return 2;
}
