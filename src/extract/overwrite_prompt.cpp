// OverwritePrompt: asks whether an existing file may be overwritten.
#include "extract/overwrite_prompt.h"

#include "app/dialogs.h"
#include "archive/facade/unzip_engine.h"
#include "extract/dialog_style.h"

#include "ui_overwrite_prompt.h"

#include <QFontMetrics>
#include <QStyle>
#include <QTextBoundaryFinder>

namespace dialogs = brindle::app::dialogs;
using brindle::extract::apply_fixed_dialog_style;

namespace {

constexpr QChar zero_width_space(0x200B);

bool is_break(QChar c)
{
    return c.isSpace() || c == zero_width_space;
}

// A zero-width space after every character (whole graphemes, never inside one) of a word.
QString breakable_everywhere(const QString& word)
{
    QString result;
    result.reserve(word.size() * 2);
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, word);
    qsizetype start = 0;
    for (qsizetype end = graphemes.toNextBoundary(); end > 0; end = graphemes.toNextBoundary()) {
        if (start > 0) {
            result += zero_width_space;
        }
        result += QStringView(word).sliced(start, end - start);
        start = end;
    }
    return result;
}

// The text with a wrap point after every slash, so a path wraps between its folders, and after
// every character of a word that is still wider than room: a long name then wraps too, where
// the label would otherwise clip it.
QString wrappable_anywhere(const QString& text, const QFontMetrics& metrics, int room)
{
    QString marked = text;
    marked.replace(QLatin1Char('/'), QStringLiteral("/") + zero_width_space);
    QString result;
    result.reserve(marked.size());
    qsizetype i = 0;
    while (i < marked.size()) {
        if (is_break(marked.at(i))) {
            result += marked.at(i++);
            continue;
        }
        qsizetype end = i;
        while (end < marked.size() && !is_break(marked.at(end))) {
            ++end;
        }
        const QString word = marked.sliced(i, end - i);
        result += metrics.horizontalAdvance(word) > room ? breakable_everywhere(word) : word;
        i = end;
    }
    return result;
}

} // namespace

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

OverwritePrompt::Answer OverwritePrompt::ask(QWidget* owner, const QString& message)
{
    OverwritePrompt prompt(message, owner);
    dialogs::exec_modal(prompt);
    return prompt.answer().value_or(Answer::no);
}

int OverwritePrompt::engine_reply(Answer answer)
{
    switch (answer) {
    case Answer::yes:
        return UnzipEngine::reply_yes;
    case Answer::no:
        return UnzipEngine::reply_no;
    case Answer::yes_to_all:
        return UnzipEngine::reply_yes_to_all;
    case Answer::cancel:
        return UnzipEngine::reply_cancel;
    }
    return UnzipEngine::reply_cancel; // not reached: every answer is named above
}

void OverwritePrompt::show_message(const QString& message)
{
    // The engine's text names the existing file by its full path and gives both sizes and dates:
    // let all of it wrap, and grow the body and the window until all of it shows.
    QLabel* body = m_ui->OverwriteBody;
    body->setTextFormat(Qt::PlainText);
    const QFontMetrics metrics = body->fontMetrics();
    // The label's own indent beside its frame is half an "x"; a whole one keeps clear of rounding.
    const int room = body->contentsRect().width() - 2 * body->margin() - metrics.horizontalAdvance(QLatin1Char('x'));
    body->setText(wrappable_anywhere(message, metrics, room));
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
