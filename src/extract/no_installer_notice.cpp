// NoInstallerNotice: the notice shown when an installation finds no installer.
#include "extract/no_installer_notice.h"

#include "extract/dialog_style.h"

#include "ui_no_installer_notice.h"

#include <QStyle>

using brindle::extract::apply_fixed_dialog_style;

// Shows a fixed notice whose button simply accepts, so no choice is reported. The style call asks
// for a visible close box, which gives the user a second way out besides the button.
NoInstallerNotice::NoInstallerNotice(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::NoInstallerNotice>())
{
    m_ui->setupUi(this);
    apply_fixed_dialog_style(*this, CloseBox::Shown);
    m_ui->Picture1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32));

    connect(m_ui->Command1, &QPushButton::clicked, this, &QDialog::accept);
}

NoInstallerNotice::~NoInstallerNotice() = default;
