// NameEncodingMenu: the Options menu's "File Name Encoding" choices.
#include "ui/name_encoding_menu.h"

#include "app/app_state.h"
#include "archive/archive.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>

using brindle::app::app_state;

namespace {

// "name_encoding_" and the charset in snake case: name_encoding_cp866, name_encoding_iso_8859_2.
QString object_name_for(const QByteArray& charset)
{
    return QStringLiteral("name_encoding_")
        + QString::fromLatin1(charset.toLower()).replace(QLatin1Char('-'), QLatin1Char('_'));
}

} // namespace

// Fills the given menu with one checkable item per encoding, "Automatic" first. The menu owns this
// object, which owns the group, so they go together. The chosen callback may be empty.
NameEncodingMenu::NameEncodingMenu(QMenu* menu, std::function<void()> chosen)
    : QObject(menu)
    , m_group(new QActionGroup(this))
    , m_chosen(std::move(chosen))
{
    m_group->setExclusive(true);
    const auto add = [&](const QByteArray& charset, const QString& text) {
        QAction* item = menu->addAction(text);
        item->setObjectName(charset.isEmpty() ? QStringLiteral("name_encoding_automatic") : object_name_for(charset));
        item->setCheckable(true);
        // The charset kept here is what update() compares with AppState; the empty one stands for
        // Automatic.
        item->setData(charset);
        m_group->addAction(item);
        // charset is captured by value, because the slot runs long after the reference passed to
        // add has ended.
        connect(item, &QAction::triggered, this, [this, charset] { choose(charset); });
    };
    add(QByteArray(), QStringLiteral("Automatic"));
    menu->addSeparator();
    for (const Archive::Charset& charset : Archive::offered_charsets()) {
        add(charset.name, charset.label);
    }
    update();
}

// Sets the check marks from AppState, not from the last click, so call it whenever the current
// archive or its encoding changes. setChecked does not emit triggered, so choose() is not entered
// again.
void NameEncodingMenu::update()
{
    const QByteArray current = app_state().current_name_charset();
    for (QAction* item : m_group->actions()) {
        item->setChecked(item->data().toByteArray() == current);
    }
}

void NameEncodingMenu::choose(const QByteArray& charset)
{
    AppState& s = app_state();
    s.name_charset = charset;
    // The choice is stored together with the archive it was made for.
    s.name_charset_archive = s.current_zipfile;
    update();
    // Called last, so the callback finds the new encoding in AppState. Calling an empty
    // std::function would throw.
    if (m_chosen) {
        m_chosen();
    }
}
