// brindle-unzip: the command-line extractor over Brindle's archive engine.
#include "cli/cli_options.h"
#include "cli/cli_run.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // With TZ unset the C library checks /etc/localtime again (a stat) at every local time
    // conversion, and reading a directory converts one time per entry; naming the same zone
    // file once makes it read it once.
    ::setenv("TZ", ":/etc/localtime", 0);
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    static char out_buffer[1 << 16];
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);

    const CliOptions options = CliOptions::parse(arguments);
    switch (options.mode) {
    case CliOptions::Mode::help:
        std::fputs(CliOptions::usage().toLocal8Bit().constData(), stdout);
        return 0;
    case CliOptions::Mode::version:
        std::puts("brindle-unzip " BRINDLE_VERSION_STRING);
        return 0;
    default:
        break;
    }
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "brindle-unzip: %s\n\n%s", options.error.toLocal8Bit().constData(),
                     CliOptions::usage().toLocal8Bit().constData());
        return CliRun::usage_error;
    }
    CliRun run(options);
    const int status = run.run();
    std::fflush(stdout);
    return status;
}
