// OverwritePrompt: asks whether an existing file may be overwritten.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class OverwritePrompt;
}

// Shows the engine's text about the file; each button stores its answer code in
// AppState.overwrite_answer (6 yes, 7 no, 5 yes to all, 2 cancel) and closes the prompt.
class OverwritePrompt : public QDialog
{
    Q_OBJECT

public:
    static constexpr int answer_yes = 6;
    static constexpr int answer_no = 7;
    static constexpr int answer_yes_to_all = 5;
    static constexpr int answer_cancel = 2;

    explicit OverwritePrompt(const QString& message, QWidget* parent = nullptr);
    ~OverwritePrompt() override;

private:
    void show_message(const QString& message);
    void answer(int code);

    std::unique_ptr<Ui::OverwritePrompt> m_ui;
};
