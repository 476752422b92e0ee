// WelcomeDialog: the welcome screen.
#include "ui/welcome_dialog.h"

#include "app/launcher.h"
#include "app/product_info.h"
#include "app/settings_store.h"
#include "ui/window_look.h"
#include "ui_welcome_dialog.h"

#include <QDir>

using brindle::app::save_setting;
using brindle::app::shell_execute;
using brindle::ui::apply_dialog_style;
using brindle::ui::init_ui_resources;
namespace product_info = brindle::app::product_info;

WelcomeDialog::WelcomeDialog(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::WelcomeDialog>())
{
    init_ui_resources();
    m_ui->setupUi(this);
    apply_dialog_style(*this, CloseBox::Shown);

    // The file manager opens at the home folder, where the user makes the "My Zips" folder.
    // Whether it started is not examined: the welcome screen says nothing either way.
    connect(m_ui->Command2, &QPushButton::clicked, this, [] { shell_execute(QDir::homePath()); });
    connect(m_ui->Command1, &QPushButton::clicked, this, &QDialog::accept);
}

WelcomeDialog::~WelcomeDialog() = default;

void WelcomeDialog::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        if (!m_ui->Check1->isChecked()) {
            save_setting(product_info::settings_application, QStringLiteral("data"), QStringLiteral("show_help"),
                         QStringLiteral("0"));
        }
    }
    QDialog::done(result);
}
