// The launcher seam and the shell routines of the windows.
#include "app/launcher.h"

#include "app/dialogs.h"
#include "app/product_info.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>

namespace dialogs = brindle::app::dialogs;
namespace product_info = brindle::app::product_info;

namespace {

class DesktopLauncher final : public Launcher
{
public:
    bool open_url(const QUrl& url) override { return QDesktopServices::openUrl(url); }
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

Launcher& launcher()
{
    static DesktopLauncher desktop;
    return g_launcher != nullptr ? *g_launcher : desktop;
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
