// The brindle program: start-up, then the event loop until the last window closes.
#include "app/product_info.h"
#include "startup/startup.h"
#include "ui/window_font.h"
#include "ui/window_look.h"

#include <QApplication>

#include <cstdlib>

using brindle::startup::shut_down;
using brindle::startup::start_up;
using brindle::ui::apply_window_font;
using brindle::ui::program_icon;

int main(int argc, char** argv)
{
    // The extraction converts one entry time after another to local time; with TZ unset the C
    // library checks /etc/localtime again at each conversion.
    ::setenv("TZ", ":/etc/localtime", 0);
    QApplication app(argc, argv);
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
