// Buttons whose access key acts at once.
#pragma once

class QWidget;

namespace brindle::ui {

// Makes every button in the window act on its access key (Alt+letter) as soon as it is pressed.
// Qt otherwise shows the button pressed for a tenth of a second before it acts, which is that
// much longer before the window the button opens can show. A key that several buttons share
// still only moves the focus among them, as Qt does.
void make_access_keys_instant(QWidget& window);

} // namespace brindle::ui
