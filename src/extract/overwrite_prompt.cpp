// OverwritePrompt: asks whether an existing file may be overwritten.
#include "extract/overwrite_prompt.h"

#include "app/dialogs.h"
#include "archive/extraction_events.h"
#include "extract/dialog_style.h"

#include "ui_overwrite_prompt.h"

#include <QStyle>

namespace dialogs = brindle::app::dialogs;
using brindle::extract::apply_fixed_dialog_style;

OverwritePrompt::OverwritePrompt(const QString& message, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::OverwritePrompt>())
{
    m_ui->setupUi(this);
    m_ui->Picture1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32));
    show_message(message);
    apply_fixed_dialog_style(*this);

    connect(m_ui->Command1, &QPushButton::clicked, this, [this] { choose(Answer::yes); });
    connect(m_ui->Command2, &QPushButton::clicked, this, [this] { choose(Answer::no); });
    connect(m_ui->Command3, &QPushButton::clicked, this, [this] { choose(Answer::yes_to_all); });
    connect(m_ui->Command4, &QPushButton::clicked, this, [this] { choose(Answer::cancel); });
}

OverwritePrompt::~OverwritePrompt() = default;

std::optional<OverwritePrompt::Answer> OverwritePrompt::ask(QWidget* owner, const QString& message)
{
    OverwritePrompt prompt(message, owner);
    dialogs::exec_modal(prompt);
    return prompt.answer();
}

int OverwritePrompt::engine_reply(Answer answer)
{
    switch (answer) {
    case Answer::yes:
        return ExtractionEvents::reply_yes;
    case Answer::no:
        return ExtractionEvents::reply_no;
    case Answer::yes_to_all:
        return ExtractionEvents::reply_yes_to_all;
    case Answer::cancel:
        return ExtractionEvents::reply_cancel;
    }
    return ExtractionEvents::reply_cancel; // not reached: every answer is named above
}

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

void OverwritePrompt::choose(Answer answer)
{
    m_answer = answer;
    accept();
}
