// PasswordPrompt: asks for the password of an encrypted entry.
#pragma once

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class PasswordPrompt;
}

// Opens with the entry's name, the last password entered (AppState.remembered_password) and the
// Hide Password choice; ticking Hide Password changes AppState.hide_password at once. "&Ok" stores
// the typed text in remembered_password; "&Skip File" leaves remembered_password alone.
class PasswordPrompt : public QDialog
{
    Q_OBJECT

public:
    // Shows the prompt for entry_name modally over owner through the dialog seam. Returns the
    // password to try: the typed text after "&Ok", nothing after "&Skip File", and the remembered
    // password, unchanged, when the prompt was closed without a button (Escape).
    static std::optional<QString> ask(QWidget* owner, const QString& entry_name);

    explicit PasswordPrompt(const QString& entry_name, QWidget* parent = nullptr);
    ~PasswordPrompt() override;

    // True once "&Skip File" was pressed.
    bool skipped() const { return m_skipped; }

private:
    void hide_toggled();
    void ok_clicked();
    void skip_clicked();

    std::unique_ptr<Ui::PasswordPrompt> m_ui;
    bool m_skipped = false;
};
