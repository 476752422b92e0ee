// The installers looked for after an installation, and what starts each kind.
#include "extract/installer.h"

#include "app/app_state.h"
#include "app/file_descriptor.h"
#include "app/file_services.h"
#include "app/launcher.h"
#include "app/temp_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

using brindle::app::app_state;
using brindle::app::is_nonempty_file;
using brindle::app::launcher;
using brindle::app::note_temp_folder_written;

namespace {

// One name looked for: an exact file name ("setup.exe") or, starting with "*", an ending.
struct InstallerName
{
    const char* pattern;
    // Copied into the Installer when the pattern fits, so the file's name alone decides how it is
    // started.
    InstallerKind kind;
};

// The order in which installers are looked for: Windows ones first, as always, then Linux ones.
constexpr InstallerName installer_names[] = {
    { "setup.exe", InstallerKind::windows_program },
    { "install.exe", InstallerKind::windows_program },
    { "*.AppImage", InstallerKind::app_image },
    { "*.deb", InstallerKind::package },
    { "*.rpm", InstallerKind::package },
    { "*.flatpakref", InstallerKind::package },
    { "install.sh", InstallerKind::script },
    { "setup.sh", InstallerKind::script },
    { "*.run", InstallerKind::script },
};

// A "*" has a meaning only as the first character of the pattern; anywhere else it is compared
// literally.
bool fits(const QString& name, const QString& pattern)
{
    if (pattern.startsWith(QLatin1Char('*'))) {
        const QString ending = pattern.mid(1);
        // The size test demands at least one character before the ending: "a.deb" (5 characters)
        // fits "*.deb", whose ending has 4, but a file named just ".deb" does not.
        return name.size() > ending.size() && name.endsWith(ending, Qt::CaseInsensitive);
    }
    return name.compare(pattern, Qt::CaseInsensitive) == 0;
}

// Compares the paths as text once cleanPath has dropped trailing slashes and "." parts, so
// "/tmp/x/" equals "/tmp/x". Links are not resolved. An empty path matches nothing, not even
// another empty one.
bool same_folder(const QString& a, const QString& b)
{
    return !a.isEmpty() && !b.isEmpty() && QDir::cleanPath(a) == QDir::cleanPath(b);
}

// The script runs through sh, so one without the execute bit runs too; the window then stays
// open until the user has read what it printed. The script's path comes in as $1, never as part
// of the command text.
const char* const keep_window_open = "sh \"$1\"; status=$?; echo; "
                                     "echo \"The installer has ended (exit status $status). Press Enter to close.\"; "
                                     "read reply";

// The arguments stay a list, so spaces or quotes in the script's path need no quoting. The
// terminals differ in how they take a command, hence the choice by program name.
QStringList terminal_arguments(const QString& terminal, const QString& script, const QString& folder)
{
    // After sh -c and its command text, the next argument becomes $0 and the one after it $1: the
    // second "sh" fills $0 so that the script's path lands in $1.
    const QStringList command{ QStringLiteral("sh"), QStringLiteral("-c"), QString::fromLatin1(keep_window_open),
                               QStringLiteral("sh"), script };
    // The terminal comes in as a full path, and a link is judged by its own name:
    // x-terminal-emulator gets "-e" even where it points to one of the terminals named below.
    const QString name = QFileInfo(terminal).fileName();
    if (name == QLatin1String("gnome-terminal")) {
        // Its window belongs to a server process; --wait keeps this one (and what it inherited)
        // alive until the script has ended.
        return QStringList{ QStringLiteral("--wait"), QStringLiteral("--working-directory=") + folder,
                            QStringLiteral("--") }
        + command;
    }
    if (name == QLatin1String("xfce4-terminal")) {
        return QStringList{ QStringLiteral("-x") } + command; // its -e takes one string
    }
    return QStringList{ QStringLiteral("-e") } + command; // x-terminal-emulator's contract, and the others'
}

// Adds the owner's execute bit and keeps the others; a link is never followed. "" when done,
// else the system's reason.
QString make_executable(const QString& path)
{
    // With O_NOFOLLOW the open fails when the last part of the path is a link. The check and the
    // mode change below both use this descriptor, so they act on the same file even if the path is
    // replaced meanwhile.
    const FileDescriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st
    {
    };
    if (!fd || ::fstat(fd.get(), &st) != 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) {
        return QStringLiteral("It is not a regular file.");
    }
    // Masking with 07777 drops the file type bits and keeps the permission and special bits: 0644
    // becomes 0744. A file that already has the owner's bit is left untouched.
    if ((st.st_mode & S_IXUSR) == 0 && ::fchmod(fd.get(), (st.st_mode & 07777) | S_IXUSR) != 0) {
        return QString::fromLocal8Bit(std::strerror(errno));
    }
    return {};
}

} // namespace

namespace brindle::extract {

// Narrows the written files to candidates first, then walks the name table. The table is the outer
// loop, so its order beats the order of written_files: with "a.deb" listed before "Install.exe",
// "Install.exe" is still the one returned.
std::optional<Installer> find_installer(const QString& folder, const QStringList& written_files)
{
    QStringList candidates;
    for (const QString& written : written_files) {
        const QFileInfo file(written);
        // file.path() is the folder that holds the file, so a file in a subfolder fails the
        // comparison.
        if (same_folder(file.path(), folder) && !file.isSymLink() && is_nonempty_file(written)) {
            candidates.append(written);
        }
    }
    for (const InstallerName& wanted : installer_names) {
        const QString pattern = QString::fromLatin1(wanted.pattern);
        QStringList found;
        for (const QString& candidate : candidates) {
            if (fits(QFileInfo(candidate).fileName(), pattern)) {
                found.append(candidate);
            }
        }
        if (found.isEmpty()) {
            continue;
        }
        // Puts the exact spelling first and otherwise compares names case-sensitively, where
        // capitals sort before small letters. For "setup.exe", the files "Setup.exe", "SETUP.EXE"
        // and "setup.exe" end up as "setup.exe", "SETUP.EXE", "Setup.exe".
        std::sort(found.begin(), found.end(), [&](const QString& a, const QString& b) {
            const QString name_a = QFileInfo(a).fileName();
            const QString name_b = QFileInfo(b).fileName();
            const bool exact_a = name_a == pattern;
            const bool exact_b = name_b == pattern;
            return exact_a != exact_b ? exact_a : name_a < name_b;
        });
        return Installer{ found.first(), wanted.kind };
    }
    return std::nullopt;
}

QString terminal_program()
{
    QStringList names{ QStringLiteral("x-terminal-emulator") };
    // The whole trimmed value is looked up as one program name or path; unset and blank values
    // both come out empty and add nothing.
    const QString chosen = qEnvironmentVariable("TERMINAL").trimmed();
    if (!chosen.isEmpty()) {
        names.append(chosen);
    }
    names << QStringLiteral("gnome-terminal") << QStringLiteral("konsole") << QStringLiteral("xfce4-terminal")
          << QStringLiteral("xterm");
    for (const QString& name : names) {
        // An empty result means this name was not found, and the search goes on. A hit is returned
        // as a path, which terminal_arguments and how_it_starts cut down to its file name.
        QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty()) {
            return found;
        }
    }
    return {};
}

// Only describes what start_installer does for the same kind and terminal, so a change to one
// switch needs the matching change in the other.
QString how_it_starts(const Installer& installer, const QString& terminal)
{
    switch (installer.kind) {
    case InstallerKind::windows_program:
        return QStringLiteral("It opens with the program your desktop uses for Windows programs.");
    case InstallerKind::app_image:
        return QStringLiteral("It is an AppImage: it will be made executable and started.");
    case InstallerKind::package:
        return QStringLiteral("It is a package: it opens in your desktop's software installer.");
    case InstallerKind::script:
        if (terminal.isEmpty()) {
            return QStringLiteral("It is an install script: it would run with sh in a terminal window, "
                                  "but no terminal program was found.");
        }
        return QStringLiteral("It is an install script: it runs with sh in a terminal window (")
            + QFileInfo(terminal).fileName() + QStringLiteral("), in its own folder.");
    }
    // Reached only with a value outside the enumeration. Without a default label, a compiler can
    // warn when a new kind is left out.
    return {};
}

// Windows programs and packages are handed over as files to open, and a failure there gets a fixed
// text. An AppImage or a script starts a named program, so its failure text can end with the
// launcher's reason.
QString start_installer(const Installer& installer, const QString& terminal, int inherited_descriptor)
{
    const QString& path = installer.path;
    const QString folder = QFileInfo(path).path();
    switch (installer.kind) {
    case InstallerKind::windows_program:
        if (launcher().open_file_passing(path, inherited_descriptor).started) {
            return {};
        }
        return QStringLiteral("There is no program on this system that starts Windows programs, so\n") + path
            + QStringLiteral("\ncould not be started.");
    case InstallerKind::package:
        if (launcher().open_file_passing(path, inherited_descriptor).started) {
            return {};
        }
        return QStringLiteral("There is no software installer on this system that opens the package\n") + path;
    case InstallerKind::app_image: {
        // Has to come before the start, since a file without the execute bit cannot be run as a
        // program. A failure here returns at once and nothing is started.
        if (const QString failure = make_executable(path); !failure.isEmpty()) {
            return QStringLiteral("The AppImage\n") + path + QStringLiteral("\ncould not be made executable: ")
                + failure;
        }
        // Every string starts with the empty string, so without the isEmpty test an unset
        // temporary folder would seem to contain any path. The call follows the mode change so
        // that the change is covered.
        if (const QString temp = app_state().temp_unzip_folder; !temp.isEmpty() && path.startsWith(temp)) {
            note_temp_folder_written(); // the execute bit is the program's change, not the user's
        }
        // The AppImage is itself the program, run without arguments.
        const LaunchResult result = launcher().start_program(ProgramStart{ path, {}, folder, inherited_descriptor });
        if (result.started) {
            return {};
        }
        return QStringLiteral("The AppImage\n") + path + QStringLiteral("\ncould not be started: ") + result.reason;
    }
    case InstallerKind::script: {
        if (terminal.isEmpty()) {
            return QStringLiteral("No terminal program was found to run the install script\n") + path
                + QStringLiteral("\n\nInstall one (xterm, for example), or run the script yourself.");
        }
        // The program started is the terminal, with the script among its arguments. So started
        // speaks for the terminal only; how the script ended is shown in its window and does not
        // come back here.
        const LaunchResult result = launcher().start_program(
            ProgramStart{ terminal, terminal_arguments(terminal, path, folder), folder, inherited_descriptor });
        if (result.started) {
            return {};
        }
        return QStringLiteral("The terminal program ") + terminal
            + QStringLiteral(" could not be started to run the install script\n") + path + QStringLiteral("\n\n")
            + result.reason;
    }
    }
    return {};
}

} // namespace brindle::extract
