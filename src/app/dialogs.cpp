// The dialog seam: real Qt dialogs, or the answers a test installed.
#include "app/dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>

namespace brindle::app::dialogs {

namespace {
    Answerer* g_answerer = nullptr;
}

void set_answerer(Answerer* answerer)
{
    g_answerer = answerer;
}

QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button)
{
    if (g_answerer != nullptr) {
        return g_answerer->answer_message(Message{ icon, title, text, buttons, default_button });
    }
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(default_button);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

std::optional<QString> input_text(QWidget* parent, const QString& title, const QString& prompt,
                                  const QString& default_text)
{
    if (g_answerer != nullptr) {
        return g_answerer->answer_input(title, prompt, default_text);
    }
    bool ok = false;
    const QString text = QInputDialog::getText(parent, title, prompt, QLineEdit::Normal, default_text, &ok);
    if (!ok) {
        return std::nullopt;
    }
    return text;
}

std::optional<QString> open_file(QWidget* parent, const QString& title, const QString& start_folder,
                                 const QString& filter)
{
    if (g_answerer != nullptr) {
        return g_answerer->answer_open_file(title, start_folder, filter);
    }
    // Qt's own dialog matches name filters in any letter case (the desktop's GTK dialog would
    // hide "ARCHIVE.ZIP" behind a "*.zip" filter), and it needs no desktop services.
    QFileDialog dialog(parent, title, start_folder, filter);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

int exec_modal(QDialog& dialog)
{
    if (g_answerer != nullptr) {
        dialog.setModal(true);
        g_answerer->answer_modal(dialog);
        return dialog.result();
    }
    return dialog.exec();
}

} // namespace brindle::app::dialogs
