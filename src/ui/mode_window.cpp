// ModeWindow: title rule, window style and the unload steps shared by both mode windows.
#include "ui/mode_window.h"

#include "app/app_settings.h"
#include "app/mdl_myinfo.h"
#include "app/temp_folders.h"

#include <QCloseEvent>

ModeWindow::ModeWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

ModeWindow::~ModeWindow() = default;

QString ModeWindow::title_for(const QString& suffix)
{
    return mdl_myinfo::product_name + QStringLiteral(" V") + mdl_myinfo::version_text() + suffix;
}

void ModeWindow::apply_window_style()
{
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    adjustSize();
    setFixedSize(sizeHint());
}

void ModeWindow::closeEvent(QCloseEvent* event)
{
    if (!m_unloaded) {
        m_unloaded = true;
        save_settings();
        remove_temp_folder();
    }
    event->accept();
}
