// frm_simple: the simple mode window.
#include "ui/frm_simple.h"

#include "ui_frm_simple.h"

// Builds the simple mode window from its form and ties its controls to commands inherited from
// ModeWindow. The base constructor has already loaded the image resources when setupUi runs, and
// the fixed size is taken only after the form is laid out. Several commands have both a button and
// a menu item, and each pair leads to the same slot or signal.
frm_simple::frm_simple(QWidget* parent)
    : ModeWindow(parent)
    , m_ui(std::make_unique<Ui::frm_simple>())
{
    m_ui->setupUi(this);
    apply_window_style();
    setWindowTitle(title_for(QStringLiteral("    Simple Mode")));

    connect(m_ui->Command3, &QPushButton::clicked, this, &ModeWindow::switch_requested);
    connect(m_ui->switch_advanced, &QAction::triggered, this, &ModeWindow::switch_requested);
    connect(m_ui->Command8, &QPushButton::clicked, this, &QWidget::close);
    connect(m_ui->exit, &QAction::triggered, this, &QWidget::close);
    connect(m_ui->Command4, &QPushButton::clicked, this, &ModeWindow::about_click);
    connect(m_ui->call_help, &QAction::triggered, this, &ModeWindow::call_help_click);
    connect(m_ui->about, &QAction::triggered, this, &ModeWindow::about_click);
    connect(m_ui->downloads, &QAction::triggered, this, &ModeWindow::downloads_click);
}

frm_simple::~frm_simple() = default;
