// The window style shared by the program's dialogs: the extraction window, its prompts, the notice,
// and the boxes of the main windows.
#pragma once

class QDialog;

// Whether the dialog's title bar carries a close box.
enum class CloseBox { Shown, Hidden };

namespace brindle::extract {

// A title bar with no minimise or maximise button, and a close box only when asked for; the size
// the form was laid out at, fixed. The window stays a dialog of its owner, kept out of the task
// bar, and each time it is shown it is centred over its owner's window (over the screen when it
// has none), inside the available area of that screen.
void apply_fixed_dialog_style(QDialog& dialog, CloseBox close_box = CloseBox::Hidden);

} // namespace brindle::extract
