// Start-up and the mode swap: the one place that knows both mode windows.
#pragma once

class ModeWindow;
class QScreen;

namespace brindle::startup {

// copyright_notice := "Copyright (C) " + the year at start + " " + company.
void make_copyright_notice();

// The start-up procedure: installs the stop on signals (stop_on_signals), fills AppState, creates
// the default unzip folder, loads the settings, claims this instance's temporary install folder,
// removes those that gone instances left, and opens the window that form_style names. Returns
// that window (shown, owned by itself: it deletes itself when closed), or nullptr when
// form_style names no window.
ModeWindow* start_up();

// Opens the window for AppState.form_style (0 simple, 1 advanced), centred on the given screen's
// available area (the primary screen for nullptr), and wires its switch request. nullptr for any
// other value.
ModeWindow* open_mode_window(const QScreen* screen = nullptr);

// After the last window has closed: waits until the folders being emptied in the background are
// gone, then tells the user where any with the user's files in them went.
void shut_down();

// The switch from the given window to the other mode: form_style, save_settings,
// remove_temp_folder, the new window opened on the old one's screen, then the old one closed.
// Returns the new window.
ModeWindow* switch_mode(ModeWindow* from);

} // namespace brindle::startup
