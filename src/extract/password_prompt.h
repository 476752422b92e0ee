// PasswordPrompt: asks for the password of an encrypted entry.
#pragma once

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class PasswordPrompt;
}

// Opens with the entry's name (as plain text), the last password entered
// (AppState.remembered_password) and the Hide Password choice; ticking Hide Password changes
// AppState.hide_password at once. "&Ok", the default button (Enter), stores the typed text in
// remembered_password; "&Skip File" leaves remembered_password alone. Asked again for the same
// entry, it says in one line that the password was wrong.
class PasswordPrompt : public QDialog
{
    Q_OBJECT

public:
    // Shows the prompt for entry_name modally over owner through the dialog seam. Returns the
    // password to try: the typed text after "&Ok", nothing after "&Skip File", and the remembered
    // password, unchanged, when the prompt was closed without a button (Escape).
    // after_wrong_password: the entry's last password was just tried and refused.
    static std::optional<QString> ask(QWidget* owner, const QString& entry_name, bool after_wrong_password = false);

    explicit PasswordPrompt(const QString& entry_name, QWidget* parent = nullptr, bool after_wrong_password = false);
    ~PasswordPrompt() override;

    // True once "&Skip File" was pressed.
    bool skipped() const { return m_skipped; }

private:
    void show_wrong_password_line(bool shown);
    void hide_toggled();
    void ok_clicked();
    void skip_clicked();

    std::unique_ptr<Ui::PasswordPrompt> m_ui;
    bool m_skipped = false;
};
