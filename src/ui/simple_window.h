// SimpleWindow: the simple mode window: one archive, three options, one after-extraction choice.
#pragma once

#include "app/app_state.h"
#include "ui/mode_window.h"

#include <memory>

namespace Ui {
class SimpleWindow;
}

class ArchiveHistory;
class NameEncodingMenu;

class SimpleWindow : public ModeWindow
{
    Q_OBJECT

public:
    explicit SimpleWindow(QWidget* parent = nullptr);
    ~SimpleWindow() override;

    // Re-applies the enabling rules and check marks from AppState.
    void update_commands();
    // The extraction of the whole current archive ("&UnZIP!").
    void unzip_click();

private:
    void option_changed(bool* option, bool checked);
    void option_toggled(bool* option);
    void after_choice_clicked(AfterExtraction choice, bool checked);

    std::unique_ptr<Ui::SimpleWindow> m_ui;
    ArchiveHistory* m_history = nullptr;
    NameEncodingMenu* m_name_encoding = nullptr;
};
