// Stands in for the user at the dialog seam.
#include "common/dialog_answerer.h"

#include <QAbstractButton>
#include <QTest>

namespace dialogs = brindle::app::dialogs;

namespace brindle::test {

DialogAnswerer::DialogAnswerer()
{
    dialogs::set_answerer(this);
}

// Clears the seam instead of restoring an earlier answerer, so instances must not overlap: the
// first one destroyed would leave the other uninstalled.
DialogAnswerer::~DialogAnswerer()
{
    dialogs::set_answerer(nullptr);
}

QMessageBox::StandardButton DialogAnswerer::answer_message(const dialogs::Message& message)
{
    messages.append(message);
    if (message_answers.empty()) {
        // A message without a default button still needs a reply, so NoButton becomes Ok.
        return message.default_button != QMessageBox::NoButton ? message.default_button : QMessageBox::Ok;
    }
    const auto answer = message_answers.front();
    message_answers.pop_front();
    return answer;
}

std::optional<QString> DialogAnswerer::answer_input(const QString&, const QString& prompt, const QString&)
{
    input_prompts.append(prompt);
    if (input_answers.empty()) {
        return std::nullopt;
    }
    // A queued nullopt cancels just as an empty queue does, so nullopt followed by "a" cancels the
    // first prompt and answers the second.
    auto answer = input_answers.front();
    input_answers.pop_front();
    return answer;
}

std::optional<QString> DialogAnswerer::answer_open_file(const QString& title, const QString& start_folder,
                                                        const QString& filter)
{
    file_dialog_titles.append(title);
    file_dialog_folders.append(start_folder);
    file_dialog_filters.append(filter);
    if (file_answers.empty()) {
        return std::nullopt;
    }
    auto answer = file_answers.front();
    file_answers.pop_front();
    return answer;
}

void DialogAnswerer::answer_modal(QDialog& dialog)
{
    modal_windows.append(dialog.objectName());
    dialog.show();
    if (!modal_answers.empty()) {
        // Taken off the queue before it runs, so a modal opened from inside the handler gets the
        // next answer, not this one again.
        auto answer = std::move(modal_answers.front());
        modal_answers.pop_front();
        answer(dialog);
    }
    // Accepting or rejecting hides the dialog, so a result set by the handler is kept.
    if (dialog.isVisible()) {
        dialog.reject();
    }
}

void click_button(QWidget& window, const char* name)
{
    auto* button = window.findChild<QAbstractButton*>(QString::fromLatin1(name));
    // On failure this returns from click_button only; the caller carries on.
    QVERIFY2(button != nullptr, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace brindle::test
