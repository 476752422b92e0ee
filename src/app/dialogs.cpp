// The dialog seam: real Qt dialogs, or the answers a test installed.
#include "app/dialogs.h"

#include <QDialog>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QSpacerItem>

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
    make_room_for_title(box);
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
    // The platform theme decides whose dialog this is: the desktop's own (through the desktop
    // portal, see request_portal_dialogs) where it offers one, Qt's otherwise. The list of name
    // patterns is shown by Qt's dialog only, and only its name is worth showing.
    QFileDialog dialog(parent, title, start_folder, filter);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

void make_room_for_title(QMessageBox& box)
{
    // The window manager draws the title in its own font, beside an icon and up to three
    // buttons, and elides what does not fit: a box only as wide as "Shell Execute Error." showed
    // "Br...e". QMessageBox sizes itself to its layout, so a spacer as wide as the title needs
    // keeps it at least that wide. The title font is taken as a fifth larger than the box's and
    // bold, each decoration as two lines high.
    QFont title_font = box.font();
    title_font.setPointSizeF(title_font.pointSizeF() * 1.2);
    title_font.setBold(true);
    const QFontMetrics title_metrics(title_font);
    const int decorations = 10 * title_metrics.height(); // icon, three buttons, margins
    const int width = title_metrics.horizontalAdvance(box.windowTitle()) + decorations;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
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
