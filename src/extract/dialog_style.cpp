// The window style shared by the extraction window and its prompts.
#include "extract/dialog_style.h"

#include <QDialog>

namespace brindle::extract {

void apply_fixed_dialog_style(QDialog& dialog)
{
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::MSWindowsFixedSizeDialogHint);
    dialog.setFixedSize(dialog.size());
}

} // namespace brindle::extract
