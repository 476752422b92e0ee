// What the program's windows share in their looks: the images, the program icon, dialog frames.
#pragma once

#include "extract/dialog_style.h"

#include <QIcon>

class QDialog;

namespace brindle::ui {

// Makes the images compiled into the program available under ":/images/". Safe to call often;
// every window that shows an image calls it before building its form.
void init_ui_resources();

// The program's icon, in all the sizes it is drawn at.
QIcon program_icon();

} // namespace brindle::ui

// A fixed-size dialog frame at the size the form was laid out at, centred over its owner, with the
// program's icon and no minimise or maximise button; the close box only when asked for.
namespace brindle::ui {

void apply_dialog_style(QDialog& dialog, CloseBox close_box);

} // namespace brindle::ui
