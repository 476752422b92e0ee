// NoInstallerNotice: the notice shown when an installation finds no installer.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class NoInstallerNotice;
}

// Explains that no setup.exe or install.exe was found and that the folder opens next; "&Ok" closes it.
class NoInstallerNotice : public QDialog
{
    Q_OBJECT

public:
    explicit NoInstallerNotice(QWidget* parent = nullptr);
    ~NoInstallerNotice() override;

private:
    std::unique_ptr<Ui::NoInstallerNotice> m_ui;
};
