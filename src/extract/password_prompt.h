// PasswordPrompt: asks for the password of an encrypted entry.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class PasswordPrompt;
}

// Opens with the entry's name (as plain text), the last password entered
// (AppState.remembered_password) and the Hide Password choice; ticking Hide Password changes
// AppState.hide_password at once. "&Ok", the default button (Enter), stores the typed text in
// remembered_password; "&Skip File" leaves remembered_password alone, and so do Escape and the
// window manager's close, which skip the file as well: a user who wants out of the prompt never
// has to find the one button that lets them go. "Skip &All" skips this entry and tells the run
// to skip, unasked, every later one that needs a password. Asked again for the same entry, it
// says in one line that the password was wrong.
class PasswordPrompt : public QDialog
{
    Q_OBJECT

public:
    // How the prompt was left.
    enum class Choice {
        password, // "&Ok": try the typed text
        skip_file, // "&Skip File", Escape or a close request: this entry only
        skip_all, // "Skip &All": this entry and every later one of the run that needs a password
    };

    // Shows the prompt for entry_name modally over owner through the dialog seam and returns how
    // it was left; after "&Ok" the password to try is the new AppState.remembered_password.
    // after_wrong_password: the entry's last password was just tried and refused.
    static Choice ask(QWidget* owner, const QString& entry_name, bool after_wrong_password = false);

    explicit PasswordPrompt(const QString& entry_name, QWidget* parent = nullptr, bool after_wrong_password = false);
    ~PasswordPrompt() override;

    // Skip File until a button says otherwise.
    Choice choice() const { return m_choice; }

private:
    void show_wrong_password_line(bool shown);
    void hide_toggled();
    void ok_clicked();
    void skip_all_clicked();

    std::unique_ptr<Ui::PasswordPrompt> m_ui;
    Choice m_choice = Choice::skip_file;
};
