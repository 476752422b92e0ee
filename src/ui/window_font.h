// The font the windows are laid out for: Liberation Sans 8.25 pt, else the system's UI font.
#pragma once

namespace brindle::ui {

// Sets the application font; call once after QApplication exists.
void apply_window_font();

} // namespace brindle::ui
