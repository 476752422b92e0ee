// frm_simple: the simple mode window.
#pragma once

#include "ui/mode_window.h"

#include <memory>

namespace Ui {
class frm_simple;
}

class frm_simple : public ModeWindow
{
    Q_OBJECT

public:
    explicit frm_simple(QWidget* parent = nullptr);
    ~frm_simple() override;

private:
    std::unique_ptr<Ui::frm_simple> m_ui;
};
