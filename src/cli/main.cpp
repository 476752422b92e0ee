// brindle-unzip: the command-line extractor over Brindle's archive engine.
#include "cli/cli_options.h"
#include "cli/cli_output.h"
#include "cli/cli_run.h"
#include "cli/stop_signals.h"

#include <QByteArray>
#include <QList>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    StopSignals::install(CliRun::stopped);
    // With TZ unset the C library checks /etc/localtime again (a stat) at every local time
    // conversion, and reading a directory converts one time per entry; naming the same zone
    // file once makes it read it once.
    ::setenv("TZ", ":/etc/localtime", 0);
    // The arguments stay bytes: paths and patterns in any encoding reach the system unchanged.
    QList<QByteArray> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QByteArray(argv[i]);
    }
    CliOutput::set_up();

    const CliOptions options = CliOptions::parse(arguments);
    switch (options.mode) {
    case CliOptions::Mode::help:
        CliOutput::out(CliOptions::usage().toUtf8());
        return CliRun::all_well;
    case CliOptions::Mode::version:
        std::puts("brindle-unzip " BRINDLE_VERSION_STRING);
        return CliRun::all_well;
    default:
        break;
    }
    if (!options.error.isEmpty()) {
        CliOutput::err(options.error.toUtf8() + "; see brindle-unzip --help");
        return CliRun::usage_error;
    }
    CliRun run(options);
    const int status = run.run();
    std::fflush(stdout);
    return status;
}
