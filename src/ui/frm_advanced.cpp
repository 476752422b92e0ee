// frm_advanced: the advanced mode window.
#include "ui/frm_advanced.h"

#include "ui_frm_advanced.h"

// Builds the advanced mode window from its form and ties buttons and menu items to commands that
// ModeWindow supplies. A switch request is only passed on as the switch_requested signal; nothing
// here swaps the windows. Both ways to exit go through close(), so the unload steps in
// ModeWindow::closeEvent run for either.
frm_advanced::frm_advanced(QWidget* parent)
    : ModeWindow(parent)
    , m_ui(std::make_unique<Ui::frm_advanced>())
{
    m_ui->setupUi(this);
    apply_window_style();
    setWindowTitle(title_for(QStringLiteral("    Advanced Mode")));

    connect(m_ui->Command2, &QPushButton::clicked, this, &ModeWindow::switch_requested);
    connect(m_ui->switch_simple, &QAction::triggered, this, &ModeWindow::switch_requested);
    connect(m_ui->Command8, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->exit, &QAction::triggered, this, &QWidget::close);
    connect(m_ui->call_help, &QAction::triggered, this, &ModeWindow::call_help_click);
    connect(m_ui->about, &QAction::triggered, this, &ModeWindow::about_click);
    connect(m_ui->downloads, &QAction::triggered, this, &ModeWindow::downloads_click);
}

frm_advanced::~frm_advanced() = default;
