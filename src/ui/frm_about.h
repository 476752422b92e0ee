// frm_about: the about box with the version, the maker's contact details and the home page.
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class frm_about;
}

class frm_about : public QDialog
{
    Q_OBJECT

public:
    // Loading sets AppState.my_version and fills the labels.
    explicit frm_about(QWidget* parent = nullptr);
    ~frm_about() override;

private:
    std::unique_ptr<Ui::frm_about> m_ui;
};
