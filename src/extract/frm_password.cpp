// frm_password: asks for the password of an encrypted entry.
#include "extract/frm_password.h"

#include "app/app_state.h"
#include "extract/dialog_style.h"

#include "ui_frm_password.h"

#include <QStyle>

// Asks for a password and hands the result back through the application state: both buttons
// accept, so password_skipped tells them apart, not the dialog result. Form_Load comes last in the
// constructor, once the check box is connected, and fills the fields from the same state the
// handlers write.
frm_password::frm_password(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::frm_password>())
{
    m_ui->setupUi(this);
    apply_fixed_dialog_style(*this);
    m_ui->Picture1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32));

    connect(m_ui->Check1, &QCheckBox::toggled, this, &frm_password::Check1_Click);
    connect(m_ui->Command1, &QPushButton::clicked, this, &frm_password::Command1_Click);
    connect(m_ui->Command2, &QPushButton::clicked, this, &frm_password::Command2_Click);
    Form_Load();
}

frm_password::~frm_password() = default;

void frm_password::Form_Load()
{
    const AppState& s = app_state();
    m_ui->Label4->setText(s.current_extracting_filename);
    m_ui->Text1->setText(s.memorybank);
    // Any value but 1 leaves the box clear, and Check1_Click then writes it back as 0.
    m_ui->Check1->setChecked(s.hide_password == 1);
    Check1_Click(); // no toggled signal when the box already stands there
}

void frm_password::Check1_Click()
{
    const bool hide = m_ui->Check1->isChecked();
    app_state().hide_password = hide ? 1 : 0;
    m_ui->Text1->setEchoMode(hide ? QLineEdit::Password : QLineEdit::Normal);
}

void frm_password::Command1_Click()
{
    AppState& s = app_state();
    // Stored exactly as typed, with no trimming and no check for empty text.
    s.memorybank = m_ui->Text1->text();
    s.password_skipped = false;
    accept();
}

void frm_password::Command2_Click()
{
    app_state().password_skipped = true;
    accept();
}
