// The font the windows were designed for: Liberation Sans 8.25 pt, else the system's UI font.
#pragma once

namespace brindle::ui {

// Sets the application font; call once after QApplication exists.
void apply_designed_font();

} // namespace brindle::ui
