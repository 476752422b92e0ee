// AboutDialog: the about box.
#include "ui/about_dialog.h"

#include "app/app_state.h"
#include "app/launcher.h"
#include "app/product_info.h"
#include "ui/window_look.h"
#include "ui_about_dialog.h"

using brindle::app::about_shell;
using brindle::app::app_state;
using brindle::ui::apply_dialog_style;
using brindle::ui::init_ui_resources;
namespace product_info = brindle::app::product_info;

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::AboutDialog>())
{
    init_ui_resources();
    m_ui->setupUi(this);
    apply_dialog_style(*this, CloseBox::Shown);

    // Works on a copy of the label's font, so that only the size changes and the family and weight
    // stay.
    QFont version_font = m_ui->Label1_8->font();
    version_font.setPointSizeF(9.75);
    m_ui->Label1_8->setFont(version_font);

    AppState& s = app_state();
    // Stored before the labels are filled, because Label1_8 below takes the version from AppState.
    s.version = product_info::version_text();
    m_ui->Label1_0->setText(s.copyright_notice);
    m_ui->Label1_3->setText(product_info::company);
    m_ui->Label1_4->setText(product_info::support_email);
    m_ui->Label1_6->setText(product_info::toll_free_number);
    m_ui->Label1_7->setText(product_info::local_number);
    m_ui->Label1_8->setText(QStringLiteral("Version: ") + s.version);

    // Opening the home page leaves the box open; Command1 is the button that closes it.
    connect(m_ui->Command2, &QPushButton::clicked, this, [this] { about_shell(this, product_info::home_page_url); });
    connect(m_ui->Command1, &QPushButton::clicked, this, &QDialog::accept);
}

// Defined here because Ui::AboutDialog is only declared in the header, and unique_ptr needs the
// complete type to delete it.
AboutDialog::~AboutDialog() = default;
