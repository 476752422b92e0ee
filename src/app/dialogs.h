// The user's answers to dialogs: message boxes, input boxes, file dialogs and modal windows.
#pragma once

#include <QMessageBox>
#include <QString>
#include <optional>

class QDialog;
class QWidget;

namespace brindle::app::dialogs {

// What a message box shows, as the tests see it.
struct Message
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
};

// The one seam where tests stand in for the user. With no answerer installed every call shows
// the real dialog; with one, the answerer decides what the user did.
class Answerer
{
public:
    virtual ~Answerer() = default;
    // The button the user pressed.
    virtual QMessageBox::StandardButton answer_message(const Message& message) = 0;
    // The text entered, or nothing for Cancel.
    virtual std::optional<QString> answer_input(const QString& title, const QString& prompt,
                                                const QString& default_text)
        = 0;
    // The file chosen in an open-file dialog, or nothing for Cancel.
    virtual std::optional<QString> answer_open_file(const QString& title, const QString& start_folder,
                                                    const QString& filter)
        = 0;
    // Drives a modal window of the program until it closes (for example by clicking one of its
    // buttons through its objectName). Called instead of QDialog::exec().
    virtual void answer_modal(QDialog& dialog) = 0;
};

void set_answerer(Answerer* answerer); // nullptr: real dialogs again. The caller keeps ownership.

QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button);

// QInputDialog::getText with the given prompt, title and default; nothing for Cancel.
std::optional<QString> input_text(QWidget* parent, const QString& title, const QString& prompt,
                                  const QString& default_text);

// An open-file dialog for one existing file, starting in start_folder with the name filter
// given ("Name (*.a *.b)"); the file chosen, nothing when cancelled. The dialog is the desktop's
// own where the platform theme offers one, so the filter's patterns must match by themselves
// whatever the letter case ("*.[zZ][iI][pP]"): some desktops' dialogs match names exactly.
std::optional<QString> open_file(QWidget* parent, const QString& title, const QString& start_folder,
                                 const QString& filter);

// Widens a message box so that the window manager has room for its whole title beside its
// buttons (message() does this for every box it shows).
void make_room_for_title(QMessageBox& box);

// Shows a window of the program modally and returns its result code once it has closed.
int exec_modal(QDialog& dialog);

} // namespace brindle::app::dialogs
