// NameEncodingMenu: the Options menu's "File Name Encoding" choices, alike in both mode windows.
#pragma once

#include <QObject>

#include <functional>

class QActionGroup;
class QMenu;

// Fills the form's submenu with Automatic and the code pages names can be read in, one exclusive
// choice. A choice holds for the current archive only (AppState::current_name_charset): the
// next archive made current starts from Automatic again.
class NameEncodingMenu : public QObject
{
    Q_OBJECT

public:
    // chosen runs after the user picks an item, with the choice already stored, so the window can
    // read the archive's names again.
    NameEncodingMenu(QMenu* menu, std::function<void()> chosen);

    // Ticks the choice in force for the current archive.
    void update();

private:
    void choose(const QByteArray& charset);

    QActionGroup* m_group;
    std::function<void()> m_chosen;
};
