// Stands in for the user at the dialog seam: preset answers, and a record of what was shown.
#pragma once

#include "app/dialogs.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>

namespace brindle::test {

// Installs itself as the dialog answerer for its lifetime. Answers are taken from the queues in
// order; an empty queue answers with the message's default button, a cancelled input / file
// dialog, and a modal window that is rejected.
class DialogAnswerer final : public app::dialogs::Answerer
{
public:
    DialogAnswerer();
    ~DialogAnswerer() override;

    QMessageBox::StandardButton answer_message(const app::dialogs::Message& message) override;
    std::optional<QString> answer_input(const QString& title, const QString& prompt,
                                        const QString& default_text) override;
    std::optional<QString> answer_open_file(const QString& title, const QString& start_folder,
                                            const QString& filter) override;
    void answer_modal(QDialog& dialog) override;

    std::deque<QMessageBox::StandardButton> message_answers;
    std::deque<std::optional<QString>> input_answers;
    std::deque<std::optional<QString>> file_answers;
    // Each drives one modal window (shown, not yet closed); it should end it, e.g. by clicking a
    // button found by its objectName. A window still open afterwards is rejected.
    std::deque<std::function<void(QDialog&)>> modal_answers;

    QList<app::dialogs::Message> messages; // every message box shown
    QStringList modal_windows; // objectName of every modal window shown
    QStringList input_prompts;
    QStringList file_dialog_titles;
    QStringList file_dialog_folders; // the start folder of every file dialog
    QStringList file_dialog_filters;
};

// Clicks the button with the given objectName inside a window.
void click_button(QWidget& window, const char* name);

} // namespace brindle::test
