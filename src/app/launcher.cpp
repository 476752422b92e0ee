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

class DesktopLauncher final : public Launcher
{
public:
    bool open_url(const QUrl& url) override { return QDesktopServices::openUrl(url); }

    bool open_file_passing(const QString& path, int inherited_descriptor) override
    {
        const InheritableCopy copy(inherited_descriptor);
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }

    bool start_program(const ProgramStart& start) override
    {
        QProcess process;
        process.setProgram(start.program);
        process.setArguments(start.arguments);
        process.setWorkingDirectory(start.working_folder);
        // What it reads comes from its own window or terminal, never from Brindle's input.
        process.setStandardInputFile(QProcess::nullDevice());
        const InheritableCopy copy(start.inherited_descriptor);
        return process.startDetached();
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

bool shell_execute(const QString& target)
{
    if (target.isEmpty()) {
        return false;
    }
    if (is_web_target(target)) {
        return launcher().open_url(QUrl(target, QUrl::StrictMode));
    }
    if (!QFileInfo::exists(target)) {
        return false;
    }
    return launcher().open_url(QUrl::fromLocalFile(target));
}

void shell(QWidget* owner, const QString& target)
{
    const bool ok = shell_execute(target);
    QCoreApplication::processEvents();
    if (!ok) {
        dialogs::message(owner, QMessageBox::NoIcon, product_info::product_name, QStringLiteral("Shell Execute Error."),
                         QMessageBox::Ok, QMessageBox::Ok);
    }
}

void about_shell(QWidget* owner, const QString& target)
{
    if (!shell_execute(target)) {
        dialogs::message(owner, QMessageBox::NoIcon, QStringLiteral("Shell Error!"),
                         QStringLiteral("Error Shelling Out To System!"), QMessageBox::Ok, QMessageBox::Ok);
    }
}

} // namespace brindle::app
