// CliOutput: where brindle-unzip's lines go, standard output for results and standard error for problems.
#include "cli/cli_output.h"

#include <cstdio>

#include <unistd.h>

void CliOutput::set_up()
{
    static char out_buffer[1 << 16];
    if (::isatty(STDOUT_FILENO) == 1) {
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
    } else {
        std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    }
}

void CliOutput::out(const QByteArray& text)
{
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
}

void CliOutput::err(const QByteArray& line)
{
    std::fflush(stdout);
    const QByteArray text = "brindle-unzip: " + line + '\n';
    std::fwrite(text.constData(), 1, size_t(text.size()), stderr);
    std::fflush(stderr);
}
