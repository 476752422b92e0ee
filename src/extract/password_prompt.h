// PasswordPrompt: asks for the password of an encrypted entry.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class PasswordPrompt;
}

// Opens with the entry's name (AppState.current_extracting_filename), the last password entered
// (remembered_password) and the Hide Password choice. "&Ok" stores the typed text in remembered_password and clears
// password_skipped; "&Skip File" sets password_skipped and leaves remembered_password alone.
class PasswordPrompt : public QDialog
{
    Q_OBJECT

public:
    explicit PasswordPrompt(QWidget* parent = nullptr);
    ~PasswordPrompt() override;

private:
    void hide_toggled();
    void ok_clicked();
    void skip_clicked();

    std::unique_ptr<Ui::PasswordPrompt> m_ui;
};
