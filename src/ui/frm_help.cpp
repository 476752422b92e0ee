// frm_help: the welcome screen.
#include "ui/frm_help.h"

#include "app/launcher.h"
#include "app/mdl_myinfo.h"
#include "app/settings_store.h"
#include "ui/window_look.h"
#include "ui_frm_help.h"

#include <QDir>

frm_help::frm_help(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::frm_help>())
{
    init_ui_resources();
    m_ui->setupUi(this);
    apply_dialog_style(*this, CloseBox::Shown);

    // The file manager opens at the home folder, where the user makes the "My Zips" folder.
    // Whether it started is not examined: the welcome screen says nothing either way.
    connect(m_ui->Command2, &QPushButton::clicked, this, [] { shell_execute(QDir::homePath()); });
    connect(m_ui->Command1, &QPushButton::clicked, this, &QDialog::accept);
}

frm_help::~frm_help() = default;

void frm_help::done(int result)
{
    if (!m_closed) {
        m_closed = true;
        if (!m_ui->Check1->isChecked()) {
            save_setting(mdl_myinfo::settings_application, QStringLiteral("data"), QStringLiteral("show_help"),
                         QStringLiteral("0"));
        }
    }
    QDialog::done(result);
}
