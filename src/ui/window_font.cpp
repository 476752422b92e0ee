// The font the windows are laid out for.
#include "ui/window_font.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace brindle::ui {

void apply_window_font()
{
    const QString family = QStringLiteral("Liberation Sans");
    if (!QFontDatabase::families().contains(family)) {
        return; // the system's UI font stands in
    }
    QFont font(family);
    font.setPointSizeF(8.25);
    QApplication::setFont(font);
}

} // namespace brindle::ui
