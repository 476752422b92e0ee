// The installers looked for after an installation, and what starts each kind.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What kind of installer a file is, which decides what starts it.
enum class InstallerKind {
    windows_program, // setup.exe, install.exe: the desktop's handler for them
    app_image, // made executable and started itself
    package, // .deb, .rpm, .flatpakref: the desktop's software installer
    script, // install.sh, setup.sh, .run: sh in a terminal window
};

struct Installer
{
    QString path;
    InstallerKind kind = InstallerKind::windows_program;
};

namespace brindle::extract {

// The installer that this run wrote directly into folder (which ends in "/"), not below it: the
// first name in this order that one of written_files has, in any letter case: "setup.exe",
// "install.exe", "*.AppImage", "*.deb", "*.rpm", "*.flatpakref", "install.sh", "setup.sh",
// "*.run". Only regular files of more than 1 byte count, never links. Where several files fit
// one name, the exact spelling comes first, then the first in order of their names.
std::optional<Installer> find_installer(const QString& folder, const QStringList& written_files);

// The terminal program that runs a script, as found now: "x-terminal-emulator", else $TERMINAL,
// else the first of gnome-terminal, konsole, xfce4-terminal and xterm; "" when none is on PATH.
QString terminal_program();

// The sentence of the confirmation that says what will start the installer (a script's terminal
// is terminal, as terminal_program found it).
QString how_it_starts(const Installer& installer, const QString& terminal);

// Starts the installer through the launcher seam, in its own folder, passing inherited_descriptor
// (-1 for none) to what is started. "" when it started; otherwise the text that says what failed,
// naming the file, and why (the system's reason when a program could not be started).
QString start_installer(const Installer& installer, const QString& terminal, int inherited_descriptor);

} // namespace brindle::extract
