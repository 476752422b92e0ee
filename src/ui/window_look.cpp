// What the program's windows share in their looks.
#include "ui/window_look.h"

#include <QDialog>

using brindle::extract::apply_fixed_dialog_style;

// Q_INIT_RESOURCE must be used outside any namespace; the images live in the ui library, which
// is linked statically, so nothing would otherwise pull them into the program.
static void init_resources_once()
{
    Q_INIT_RESOURCE(resources);
}

namespace brindle::ui {

void init_ui_resources()
{
    static const bool done = (init_resources_once(), true);
    Q_UNUSED(done);
}

QIcon program_icon()
{
    init_ui_resources();
    QIcon icon;
    for (int size : { 16, 32, 48, 64, 128, 256 }) {
        icon.addFile(QStringLiteral(":/images/brindle_%1.png").arg(size), QSize(size, size));
    }
    return icon;
}

void apply_dialog_style(QDialog& dialog, CloseBox close_box)
{
    apply_fixed_dialog_style(dialog, close_box);
    dialog.setWindowIcon(program_icon());
}

} // namespace brindle::ui
