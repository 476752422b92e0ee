// frmOVERWRITE: asks whether an existing file may be overwritten.
#include "extract/frmOVERWRITE.h"

#include "app/app_state.h"
#include "extract/dialog_style.h"

#include "ui_frmOVERWRITE.h"

#include <QStyle>

// Asks a question with four buttons and leaves the choice in the application state. Every button
// goes through answer(), which stores its code and then accepts, so the dialog result is the same
// for all four and overwrite_answer has to be read to tell them apart.
frmOVERWRITE::frmOVERWRITE(const QString& message, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::frmOVERWRITE>())
{
    m_ui->setupUi(this);
    apply_fixed_dialog_style(*this);
    m_ui->Picture1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32));
    m_ui->OverwriteBody->setText(message);

    connect(m_ui->Command1, &QPushButton::clicked, this, [this] { answer(answer_yes); });
    connect(m_ui->Command2, &QPushButton::clicked, this, [this] { answer(answer_no); });
    connect(m_ui->Command3, &QPushButton::clicked, this, [this] { answer(answer_yes_to_all); });
    connect(m_ui->Command4, &QPushButton::clicked, this, [this] { answer(answer_cancel); });
}

// Defined here because the unique_ptr needs the complete generated Ui class to delete it.
frmOVERWRITE::~frmOVERWRITE() = default;

void frmOVERWRITE::answer(int code)
{
    app_state().overwrite_answer = code;
    accept();
}
