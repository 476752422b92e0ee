// Buttons whose access key acts at once: an event filter on each button of a window.
#include "ui/instant_access_keys.h"

#include <QAbstractButton>
#include <QEvent>
#include <QShortcutEvent>
#include <QWidget>

namespace {

// Handles a button's Shortcut event in the button's place. One object can serve many buttons
// because it keeps no state and finds the button in watched.
class InstantAccessKeys final : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Ambiguous shortcuts go on to the button, whose own handling moves the focus among those
        // sharing the key.
        if (event->type() != QEvent::Shortcut || static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
            return false;
        }
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (button == nullptr || !button->isEnabled()) {
            return false;
        }
        button->setFocus(Qt::ShortcutFocusReason);
        button->click();
        // True ends the event here; otherwise the button would handle the same key press and click
        // a second time.
        return true;
    }
};

} // namespace

namespace brindle::ui {

// Call it once the form is built, since only buttons that exist now get the filter. The window
// owns the filter.
void make_access_keys_instant(QWidget& window)
{
    auto* filter = new InstantAccessKeys(&window);
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        button->installEventFilter(filter);
    }
}

} // namespace brindle::ui
