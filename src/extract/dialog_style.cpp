// The window style shared by the program's dialogs.
#include "extract/dialog_style.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

const QString centre_on_show_name = QStringLiteral("centre_on_show");

// Where the dialog goes: the middle of its owner's window, or of the screen without an owner,
// moved back inside the screen's available area where it would stick out.
void centre_over_owner(QDialog& dialog)
{
    const QWidget* owner = dialog.parentWidget() != nullptr ? dialog.parentWidget()->window() : nullptr;
    const QScreen* screen = owner != nullptr ? owner->screen() : dialog.screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QPoint middle = owner != nullptr && owner->isVisible() ? owner->frameGeometry().center() : area.center();
    const QSize outer = dialog.frameGeometry().size();
    QPoint top_left(middle.x() - outer.width() / 2, middle.y() - outer.height() / 2);
    top_left.setX(std::max(area.left(), std::min(top_left.x(), area.right() + 1 - outer.width())));
    top_left.setY(std::max(area.top(), std::min(top_left.y(), area.bottom() + 1 - outer.height())));
    dialog.move(top_left);
}

// Centres its dialog as the dialog is about to be shown, after Qt's own placement, which a
// window manager or platform theme may skip.
class CentreOnShow : public QObject
{
public:
    explicit CentreOnShow(QDialog* dialog)
        : QObject(dialog)
        , m_dialog(dialog)
    {
        setObjectName(centre_on_show_name); // found by name: the class has no meta-object of its own
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_dialog && event->type() == QEvent::Show && !event->spontaneous()) {
            centre_over_owner(*m_dialog);
        }
        return false;
    }

private:
    QDialog* m_dialog;
};

} // namespace

namespace brindle::extract {

void apply_fixed_dialog_style(QDialog& dialog, CloseBox close_box)
{
    Qt::WindowFlags flags
        = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;
    if (close_box == CloseBox::Shown) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    dialog.setWindowFlags(flags);
    dialog.setFixedSize(dialog.size());
    if (dialog.findChild<QObject*>(centre_on_show_name, Qt::FindDirectChildrenOnly) == nullptr) {
        dialog.installEventFilter(new CentreOnShow(&dialog));
    }
}

} // namespace brindle::extract
