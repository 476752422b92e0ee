// OverwritePrompt: asks whether an existing file may be overwritten.
#include "extract/overwrite_prompt.h"

#include "app/app_state.h"
#include "extract/dialog_style.h"

#include "ui_overwrite_prompt.h"

#include <QStyle>

using brindle::app::app_state;
using brindle::extract::apply_fixed_dialog_style;

OverwritePrompt::OverwritePrompt(const QString& message, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::OverwritePrompt>())
{
    m_ui->setupUi(this);
    m_ui->Picture1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32));
    show_message(message);
    apply_fixed_dialog_style(*this);

    connect(m_ui->Command1, &QPushButton::clicked, this, [this] { answer(answer_yes); });
    connect(m_ui->Command2, &QPushButton::clicked, this, [this] { answer(answer_no); });
    connect(m_ui->Command3, &QPushButton::clicked, this, [this] { answer(answer_yes_to_all); });
    connect(m_ui->Command4, &QPushButton::clicked, this, [this] { answer(answer_cancel); });
}

OverwritePrompt::~OverwritePrompt() = default;

void OverwritePrompt::show_message(const QString& message)
{
    // The engine's text names the existing file by its full path and gives both sizes and dates:
    // let the path wrap after its slashes, and grow the body and the window until all of it shows.
    QString shown = message;
    shown.replace(QLatin1Char('/'), QStringLiteral("/") + QChar(0x200B));
    QLabel* body = m_ui->OverwriteBody;
    body->setText(shown);
    const int grow = body->heightForWidth(body->width()) - body->height();
    if (grow <= 0) {
        return;
    }
    body->resize(body->width(), body->height() + grow);
    for (QPushButton* button : { m_ui->Command1, m_ui->Command2, m_ui->Command3, m_ui->Command4 }) {
        button->move(button->x(), button->y() + grow);
    }
    resize(width(), height() + grow);
}

void OverwritePrompt::answer(int code)
{
    app_state().overwrite_answer = code;
    accept();
}
