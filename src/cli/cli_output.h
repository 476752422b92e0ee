// CliOutput: where brindle-unzip's lines go, standard output for results and standard error for problems.
#pragma once

#include <QByteArray>

class CliOutput
{
public:
    // Line-buffered on a terminal, so each line shows as it is made; fully buffered otherwise.
    static void set_up();
    static void out(const QByteArray& text);
    // One line on standard error, "brindle-unzip: " first; standard output is flushed before it,
    // so the two keep their order on a terminal.
    static void err(const QByteArray& line);
};
