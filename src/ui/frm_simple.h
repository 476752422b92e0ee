// frm_simple: the simple mode window: one archive, three options, one after-extraction choice.
#pragma once

#include "ui/mode_window.h"

#include <memory>

namespace Ui {
class frm_simple;
}

class ArchiveHistory;

class frm_simple : public ModeWindow
{
    Q_OBJECT

public:
    explicit frm_simple(QWidget* parent = nullptr);
    ~frm_simple() override;

    // Re-applies the enabling rules and check marks from AppState.
    void validate_menu();
    // The extraction of the whole current archive ("&UnZIP!").
    void unzip_click();

private:
    void option_changed(bool* option, bool checked);
    void option_toggled(bool* option);
    void after_choice_clicked(int choice, bool checked);

    std::unique_ptr<Ui::frm_simple> m_ui;
    ArchiveHistory* m_history = nullptr;
};
