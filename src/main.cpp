// The brindle program: start-up, then the event loop until the last window closes.
#include "app/product_info.h"
#include "startup/portal_dialogs.h"
#include "startup/startup.h"
#include "ui/window_font.h"
#include "ui/window_look.h"

#include <QApplication>

#include <cstdlib>

using brindle::startup::forget_portal_request;
using brindle::startup::request_portal_dialogs;
using brindle::startup::shut_down;
using brindle::startup::start_up;
using brindle::ui::apply_window_font;
using brindle::ui::program_icon;

int main(int argc, char** argv)
{
    // The extraction converts one entry time after another to local time; with TZ unset the C
    // library checks /etc/localtime again at each conversion.
    ::setenv("TZ", ":/etc/localtime", 0);
    const bool portal_requested = request_portal_dialogs();
    QApplication app(argc, argv);
    forget_portal_request(portal_requested);
    QCoreApplication::setApplicationName(QStringLiteral("brindle"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BRINDLE_VERSION_STRING));

    apply_window_font();
    QApplication::setWindowIcon(program_icon());

    if (start_up() == nullptr) {
        return 0; // form_style names no window: nothing to show
    }
    const int status = QApplication::exec();
    shut_down();
    return status;
}
