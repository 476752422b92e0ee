// OverwritePrompt: asks whether an existing file may be overwritten.
#pragma once

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class OverwritePrompt;
}

// Shows the engine's text about the file, as plain text that wraps anywhere (a long name has no
// spaces to wrap at) in a prompt grown to show all of it; each button closes the prompt with its
// answer.
class OverwritePrompt : public QDialog
{
    Q_OBJECT

public:
    enum class Answer { yes, no, yes_to_all, cancel };

    // Shows the prompt modally over owner through the dialog seam. Returns the button pressed; a
    // prompt closed without one (Escape, the close box) answers no: the file is kept.
    static Answer ask(QWidget* owner, const QString& message);
    // The engine's reply to its file-exists message for an answer: 6 yes, 7 no, 5 yes to all,
    // 2 cancel.
    static int engine_reply(Answer answer);

    explicit OverwritePrompt(const QString& message, QWidget* parent = nullptr);
    ~OverwritePrompt() override;

    // The button pressed; nothing until one is.
    std::optional<Answer> answer() const { return m_answer; }

private:
    void show_message(const QString& message);
    void choose(Answer answer);

    std::unique_ptr<Ui::OverwritePrompt> m_ui;
    std::optional<Answer> m_answer;
};
