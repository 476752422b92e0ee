// frm_nosetup: the notice shown when an installation finds no installer.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class frm_nosetup;
}

// Explains that no setup.exe or install.exe was found and that the folder opens next; "&Ok" closes it.
class frm_nosetup : public QDialog
{
    Q_OBJECT

public:
    explicit frm_nosetup(QWidget* parent = nullptr);
    ~frm_nosetup() override;

private:
    std::unique_ptr<Ui::frm_nosetup> m_ui;
};
