// Start-up and the mode swap: the one place that knows both mode windows.
#pragma once

class ModeWindow;

namespace brindle::startup {

// copyright_notice := "Copyright (C) " + the year at start + " " + company.
void make_copyright_notice();

// The start-up procedure: installs the stop on signals (stop_on_signals), fills AppState, creates
// the default unzip folder, loads the settings, claims this instance's temporary install folder,
// removes those that gone instances left, and opens the window that form_style names. Returns
// that window (shown, owned by itself: it deletes itself when closed), or nullptr when
// form_style names no window.
ModeWindow* start_up();

// Opens the window for AppState.form_style (0 simple, 1 advanced) and wires its switch request.
// nullptr for any other value.
ModeWindow* open_mode_window();

// The switch from the given window to the other mode: form_style, save_settings,
// remove_temp_folder, the new window opened, then the old one closed. Returns the new window.
ModeWindow* switch_mode(ModeWindow* from);

} // namespace brindle::startup
