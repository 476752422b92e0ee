// frm_nosetup: the notice shown when an installation finds no installer.
#include "extract/frm_nosetup.h"

#include "extract/dialog_style.h"

#include "ui_frm_nosetup.h"

#include <QStyle>

// Shows a fixed notice with an information icon; its button is wired straight to accept, so
// nothing is stored or handed back.
frm_nosetup::frm_nosetup(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::frm_nosetup>())
{
    m_ui->setupUi(this);
    apply_fixed_dialog_style(*this);
    m_ui->Picture1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32));

    connect(m_ui->Command1, &QPushButton::clicked, this, &QDialog::accept);
}

// The generated Ui class must be complete here for m_ui's deletion.
frm_nosetup::~frm_nosetup() = default;
