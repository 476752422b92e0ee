// PasswordPrompt: asks for the password of an encrypted entry.
#include "extract/password_prompt.h"

#include "app/app_state.h"
#include "app/dialogs.h"
#include "extract/dialog_style.h"

#include "ui_password_prompt.h"

#include <QStyle>

#include <initializer_list>

using brindle::app::app_state;
using brindle::extract::apply_fixed_dialog_style;
namespace dialogs = brindle::app::dialogs;

PasswordPrompt::Choice PasswordPrompt::ask(QWidget* owner, const QString& entry_name, bool after_wrong_password)
{
    PasswordPrompt prompt(entry_name, owner, after_wrong_password);
    dialogs::exec_modal(prompt);
    return prompt.choice();
}

PasswordPrompt::PasswordPrompt(const QString& entry_name, QWidget* parent, bool after_wrong_password)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::PasswordPrompt>())
{
    m_ui->setupUi(this);
    show_wrong_password_line(after_wrong_password);
    apply_fixed_dialog_style(*this);
    m_ui->Picture1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32));

    connect(m_ui->Check1, &QCheckBox::toggled, this, &PasswordPrompt::hide_toggled);
    connect(m_ui->Command1, &QPushButton::clicked, this, &PasswordPrompt::ok_clicked);
    // Skip File is what the prompt answers unless told otherwise, so the button only closes it,
    // as Escape and a close request (QDialog::closeEvent rejects) do.
    connect(m_ui->Command2, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->skip_all, &QPushButton::clicked, this, &PasswordPrompt::skip_all_clicked);
    const AppState& s = app_state();
    m_ui->Label4->setTextFormat(Qt::PlainText); // an entry's name is never markup
    m_ui->Label4->setText(entry_name);
    m_ui->Text1->setText(s.remembered_password);
    m_ui->Check1->setChecked(s.hide_password == 1);
    hide_toggled(); // no toggled signal when the box already stands there
}

PasswordPrompt::~PasswordPrompt() = default;

void PasswordPrompt::show_wrong_password_line(bool shown)
{
    // The line takes its own row above the password field: everything from there down moves
    // down by the row, and the window grows by as much.
    QLabel* line = m_ui->Label5;
    line->setTextFormat(Qt::PlainText);
    line->setVisible(shown);
    if (!shown) {
        return;
    }
    const int row = line->height() + 3;
    for (QWidget* below : std::initializer_list<QWidget*>{ m_ui->Label2, m_ui->Text1, m_ui->Check1, m_ui->Command1,
                                                           m_ui->Command2, m_ui->skip_all }) {
        below->move(below->x(), below->y() + row);
    }
    resize(width(), height() + row);
}

void PasswordPrompt::hide_toggled()
{
    const bool hide = m_ui->Check1->isChecked();
    app_state().hide_password = hide ? 1 : 0;
    m_ui->Text1->setEchoMode(hide ? QLineEdit::Password : QLineEdit::Normal);
}

void PasswordPrompt::ok_clicked()
{
    AppState& s = app_state();
    s.remembered_password = m_ui->Text1->text();
    m_choice = Choice::password;
    accept();
}

void PasswordPrompt::skip_all_clicked()
{
    m_choice = Choice::skip_all;
    accept();
}
