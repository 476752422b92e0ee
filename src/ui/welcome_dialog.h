// WelcomeDialog: the welcome screen shown over the first mode window of a run.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class WelcomeDialog;
}

class WelcomeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit WelcomeDialog(QWidget* parent = nullptr);
    ~WelcomeDialog() override;

    // Closing, by "Ok!" or by the close box: with Check1 cleared the welcome screen is turned off
    // for good (show_help = "0"); with it ticked nothing is written.
    void done(int result) override;

private:
    std::unique_ptr<Ui::WelcomeDialog> m_ui;
    bool m_closed = false;
};
