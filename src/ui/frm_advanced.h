// frm_advanced: the advanced mode window.
#pragma once

#include "ui/mode_window.h"

#include <memory>

namespace Ui {
class frm_advanced;
}

// Create it with new: ModeWindow sets WA_DeleteOnClose, so Qt deletes the window after an accepted
// close.
class frm_advanced : public ModeWindow
{
    Q_OBJECT

public:
    explicit frm_advanced(QWidget* parent = nullptr);
    ~frm_advanced() override;

private:
    std::unique_ptr<Ui::frm_advanced> m_ui;
};
