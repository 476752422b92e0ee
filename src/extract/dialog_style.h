// The window style shared by the extraction window and its prompts.
#pragma once

class QDialog;

namespace brindle::extract {

// A title bar with no close, minimise or maximise button, and the size the form was laid out at,
// fixed. The window stays a dialog of its owner: centred on it and kept out of the task bar.
void apply_fixed_dialog_style(QDialog& dialog);

} // namespace brindle::extract
