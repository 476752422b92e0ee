// The command-line text.
#include "app/command_line.h"

#include <QCoreApplication>
#include <QStringList>

#include <optional>

namespace {
std::optional<QString> g_override;
}

namespace brindle::app {

QString command_line_text()
{
    // An override of "" still counts as set and hides the real arguments.
    if (g_override) {
        return *g_override;
    }
    QStringList args = QCoreApplication::arguments();
    // The first argument is the program's name; removeFirst() needs a list that is not empty.
    if (!args.isEmpty()) {
        args.removeFirst();
    }
    return args.join(QLatin1Char(' '));
}

void set_command_line_text(const QString& text)
{
    g_override = text;
}

} // namespace brindle::app
