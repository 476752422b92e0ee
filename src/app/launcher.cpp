// The launcher seam and the shell routines of the windows.
#include "app/launcher.h"

#include "app/dialogs.h"
#include "app/product_info.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

namespace dialogs = brindle::app::dialogs;
namespace product_info = brindle::app::product_info;

namespace {

// A copy of a descriptor that programs started while it exists inherit: descriptors this program
// opens are close-on-exec, a copy made with F_DUPFD is not. Only the user-interface thread starts
// programs, so nothing else inherits the copy by accident before it is closed again.
class InheritableCopy
{
public:
    explicit InheritableCopy(int fd)
        : m_fd(fd >= 0 ? ::fcntl(fd, F_DUPFD, 3) : -1)
    {
    }
    ~InheritableCopy()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    InheritableCopy(const InheritableCopy&) = delete;
    InheritableCopy& operator=(const InheritableCopy&) = delete;

private:
    int m_fd;
};

// The desktop gives no reason when it has nothing to open a target with; this says which
// kind of program was missing.
LaunchResult opened(bool ok, const QUrl& url)
{
    if (ok) {
        return {};
    }
    if (!url.isLocalFile()) {
        return LaunchResult::failed(QStringLiteral("No program on this system opens this kind of address."));
    }
    if (QFileInfo(url.toLocalFile()).isDir()) {
        return LaunchResult::failed(QStringLiteral("No file manager was found to open it."));
    }
    return LaunchResult::failed(QStringLiteral("No program on this system opens this kind of file."));
}

// QProcess says which call failed before the system's text ("execv: Permission denied"); the
// user is told the text, and the folder when it was the folder that could not be entered.
QString start_failure(const QProcess& process, const QString& working_folder)
{
    QString text = process.errorString();
    for (const QLatin1String call : { QLatin1String("execv: "), QLatin1String("execvp: ") }) {
        if (text.startsWith(call)) {
            return text.mid(call.size());
        }
    }
    if (text.startsWith(QLatin1String("chdir: "))) {
        return QStringLiteral("Its folder %1 cannot be entered: %2").arg(working_folder, text.mid(7));
    }
    return text;
}

class DesktopLauncher final : public Launcher
{
public:
    LaunchResult open_url(const QUrl& url) override { return opened(QDesktopServices::openUrl(url), url); }

    LaunchResult open_file_passing(const QString& path, int inherited_descriptor) override
    {
        const InheritableCopy copy(inherited_descriptor);
        const QUrl url = QUrl::fromLocalFile(path);
        return opened(QDesktopServices::openUrl(url), url);
    }

    LaunchResult start_program(const ProgramStart& start) override
    {
        QProcess process;
        process.setProgram(start.program);
        process.setArguments(start.arguments);
        process.setWorkingDirectory(start.working_folder);
        // What it reads comes from its own window or terminal, never from Brindle's input.
        process.setStandardInputFile(QProcess::nullDevice());
        const InheritableCopy copy(start.inherited_descriptor);
        if (process.startDetached()) {
            return {};
        }
        return LaunchResult::failed(start_failure(process, start.working_folder));
    }
};

Launcher* g_launcher = nullptr;

bool is_web_target(const QString& target)
{
    return target.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || target.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
        || target.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive);
}

} // namespace

namespace brindle::app {

Launcher& desktop_launcher()
{
    static DesktopLauncher desktop;
    return desktop;
}

Launcher& launcher()
{
    return g_launcher != nullptr ? *g_launcher : desktop_launcher();
}

void set_launcher(Launcher* replacement)
{
    g_launcher = replacement;
}

LaunchResult shell_execute(const QString& target)
{
    if (target.isEmpty()) {
        return LaunchResult::failed(QStringLiteral("No file or address was given."));
    }
    if (is_web_target(target)) {
        return launcher().open_url(QUrl(target, QUrl::StrictMode));
    }
    if (!QFileInfo::exists(target)) {
        return LaunchResult::failed(target.endsWith(QLatin1Char('/')) ? QStringLiteral("The folder does not exist.")
                                                                      : QStringLiteral("The file does not exist."));
    }
    return launcher().open_url(QUrl::fromLocalFile(target));
}

void shell(QWidget* owner, const QString& target)
{
    const LaunchResult result = shell_execute(target);
    QCoreApplication::processEvents();
    if (!result.started) {
        dialogs::message(owner, QMessageBox::NoIcon, product_info::product_name,
                         QStringLiteral("Shell Execute Error.\n\n") + target + QLatin1Char('\n') + result.reason,
                         QMessageBox::Ok, QMessageBox::Ok);
    }
}

void about_shell(QWidget* owner, const QString& target)
{
    const LaunchResult result = shell_execute(target);
    if (!result.started) {
        dialogs::message(owner, QMessageBox::NoIcon, QStringLiteral("Shell Error!"),
                         QStringLiteral("Error Shelling Out To System!\n\n") + target + QLatin1Char('\n')
                             + result.reason,
                         QMessageBox::Ok, QMessageBox::Ok);
    }
}

} // namespace brindle::app
