// frm_password: asks for the password of an encrypted entry.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class frm_password;
}

// Opens with the entry's name (AppState.current_extracting_filename), the last password entered
// (memorybank) and the Hide Password choice. "&Ok" stores the typed text in memorybank and clears
// password_skipped; "&Skip File" sets password_skipped and leaves memorybank alone.
class frm_password : public QDialog
{
    Q_OBJECT

public:
    explicit frm_password(QWidget* parent = nullptr);
    ~frm_password() override;

private:
    void Form_Load();
    void Check1_Click();
    void Command1_Click();
    void Command2_Click();

    std::unique_ptr<Ui::frm_password> m_ui;
};
