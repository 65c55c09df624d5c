// quillmark-cli: shows, converts and exports the game's question files, banks and reports.
#include <malloc.h>

#include <CLI/CLI.hpp>

#include "cli/cli_io.h"
#include "cli/commands.h"
#include "engine/files.h"
#include "quillmark_version.h"

int main(int argc, char** argv) {
    using namespace qm::cli;
    // A run reads one file and ends: large blocks come from the heap and stay there, so that a
    // big file's growing lists reuse freed memory instead of mapping and faulting in fresh pages.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    qm::RemoveTemporariesOnSignals();  // a write cut short by Ctrl+C leaves nothing behind
    CLI::App app{"Shows, converts and exports Quillmark question files, banks and reports.",
                 "quillmark-cli"};
    app.set_version_flag("--version", std::string("quillmark-cli ") + qm::kVersion);
    app.require_subcommand(1);
    // On a usage error, print the reason and the help of the subcommand that was being parsed.
    app.failure_message(CLI::FailureMessage::help);

    bool quiet = false;
    app.add_flag("--quiet,-q", quiet, "Print nothing but errors")->trigger_on_parse();
    app.fallthrough();
    app.parse_complete_callback([&quiet] { SetQuiet(quiet); });

    CommandStatus status;
    AddQuestionCommands(app, status);
    AddReportCommands(app, status);
    AddLanCommands(app, status);
    AddPushCommands(app, status);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return kExitUsage;
    }
    return status.exit;
}
