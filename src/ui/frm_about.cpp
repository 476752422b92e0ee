// frm_about: the about box.
#include "ui/frm_about.h"

#include "app/app_state.h"
#include "app/launcher.h"
#include "app/mdl_myinfo.h"
#include "ui/window_look.h"
#include "ui_frm_about.h"

// Builds the whole about box in its constructor: the form is set up first, then its labels are
// filled, then its two buttons are wired. The version goes through AppState.my_version, which is
// written before Label1_8 reads it. Command2 opens the home page and leaves the box open, while
// Command1 accepts and so closes it.
frm_about::frm_about(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::frm_about>())
{
    init_ui_resources();
    m_ui->setupUi(this);
    apply_dialog_style(*this, CloseBox::Shown);

    QFont version_font = m_ui->Label1_8->font();
    // The size has a fraction, so it needs setPointSizeF; setPointSize takes whole points only.
    version_font.setPointSizeF(9.75);
    m_ui->Label1_8->setFont(version_font);

    AppState& s = app_state();
    s.my_version = mdl_myinfo::version_text();
    m_ui->Label1_0->setText(s.my_notice);
    m_ui->Label1_3->setText(mdl_myinfo::my_company);
    m_ui->Label1_4->setText(mdl_myinfo::my_supportemail);
    m_ui->Label1_6->setText(mdl_myinfo::my_tollfreenumber);
    m_ui->Label1_7->setText(mdl_myinfo::my_localnumber);
    m_ui->Label1_8->setText(QStringLiteral("Version: ") + s.my_version);

    connect(m_ui->Command2, &QPushButton::clicked, this, [this] { about_shell(this, mdl_myinfo::home_page_url); });
    connect(m_ui->Command1, &QPushButton::clicked, this, &QDialog::accept);
}

frm_about::~frm_about() = default;
