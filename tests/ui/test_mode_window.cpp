// What both mode windows do alike, through the real windows: archives dropped on them, the
// selected-archive label, placement on the screen, and one command at a time.
#include "app/app_state.h"
#include "app/command_line.h"
#include "common/dialog_answerer.h"
#include "common/launch_recorder.h"
#include "common/mode_window_fixture.h"
#include "common/test_main.h"
#include "common/zip_maker.h"
#include "ui/advanced_window.h"
#include "ui/simple_window.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>

#include <memory>

using brindle::app::app_state;
using brindle::app::set_command_line_text;

using brindle::test::control;
using brindle::test::DialogAnswerer;
using brindle::test::expect_centred_inside;
using brindle::test::LaunchRecorder;
using brindle::test::post_click;
using brindle::test::ZipMaker;

namespace {

// Builds either window behind the shared base type, so one test body can run the same steps on
// both: false gives the simple window, true the advanced one. The caller owns the result, and a
// window built inside a loop body is destroyed at the end of that pass.
std::unique_ptr<ModeWindow> make_window(bool advanced)
{
    if (advanced) {
        return std::make_unique<AdvancedWindow>();
    }
    return std::make_unique<SimpleWindow>();
}

// The label that shows the archive's path has a different object name in each window. The cast
// yields null for a SimpleWindow, which selects "Label3".
QLabel* archive_label(ModeWindow& window)
{
    return control<QLabel>(window, qobject_cast<AdvancedWindow*>(&window) != nullptr ? "Label5" : "Label3");
}

// Used only in failure messages: QRect(9, 20, 100, 17) becomes "9,20 100x17".
QString rect_text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Every access key of the window (Alt and a letter) with the captions that carry it: the menu
// bar's menus and items, the buttons, check boxes and option buttons, and the labels that lead to
// a control. Only what the user can reach counts: hidden controls and menus are left out.
QMultiMap<QString, QString> access_keys(QMainWindow& window)
{
    // A multimap keeps every caption under its key, so "&Open" and "&Options" both stay under
    // "Alt+O" and the clash can be counted and named.
    QMultiMap<QString, QString> keys;
    auto add = [&keys](const QString& caption) {
        // "&File" gives "Alt+F". A caption without a marked letter gives an empty sequence and is
        // skipped.
        const QKeySequence key = QKeySequence::mnemonic(caption);
        if (!key.isEmpty()) {
            keys.insert(key.toString(), caption);
        }
    };
    // Only the entries on the bar itself are walked; actions inside the drop-down menus are not
    // read here.
    for (const QAction* action : window.menuBar()->actions()) {
        if (action->isVisible()) {
            add(action->text());
        }
    }
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        // isVisibleTo() asks whether the control would appear once the window is shown. With
        // isVisible() a window that has not been shown would yield no controls at all.
        if (button->isVisibleTo(&window)) {
            add(button->text());
        }
    }
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        // A label's access key works only through its buddy, the control that receives the focus,
        // so a label without one claims no key.
        if (label->buddy() != nullptr && label->isVisibleTo(&window)) {
            add(label->text());
        }
    }
    return keys;
}

// Drags the data over the middle of the window and drops it there, as the desktop delivers a drag
// from the file manager. Returns whether the window took the drag when it entered.
bool drag_and_drop(QWidget& window, const QMimeData& data)
{
    const QPoint middle = window.rect().center();
    // The events keep only a pointer to the data, which therefore has to outlive both calls.
    // sendEvent() returns after the window has handled the event, so the answer can be read from
    // the same object afterwards.
    QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &enter);
    // The drop is sent even when the enter was refused, so the callers' checks also show that a
    // refused drag changes nothing.
    QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &drop);
    return enter.isAccepted();
}

} // namespace

// The archives are written once for the whole class, while init() puts the shared state back
// before each test function and each data row. That state, app_state() and the command line text,
// outlives the windows, so a test changes it after init() and before it builds the window meant to
// see it. A loop over both windows does not pass through init() again: the second pass inherits
// what the first one left unless the body resets it.
class TestModeWindow : public QObject
{
    Q_OBJECT

    QTemporaryDir m_files; // outside the home folder, which every test empties
    QString m_archive; // two entries
    QString m_other_archive;

private Q_SLOTS:
    void initTestCase()
    {
        m_archive = m_files.filePath(QStringLiteral("dropped.zip"));
        m_other_archive = m_files.filePath(QStringLiteral("other.zip"));
        // Two entries here against one in the other archives let dropped_files() tell from the
        // number of list rows which archive was opened.
        QVERIFY(ZipMaker().file(QStringLiteral("a.txt"), "a").file(QStringLiteral("b.txt"), "b").write(m_archive));
        QVERIFY(ZipMaker().file(QStringLiteral("c.txt"), "c").write(m_other_archive));
        QVERIFY(ZipMaker().file(QStringLiteral("d.txt"), "d").write(m_files.filePath(QStringLiteral("UPPER.ZIP"))));
        // A folder with an archive's suffix, for the row which shows that the name alone is not
        // enough.
        QVERIFY(QDir().mkpath(m_files.filePath(QStringLiteral("folder.zip"))));
        // The file is flushed and closed when this object goes out of scope, before the first test
        // reads the folder.
        QFile text(m_files.filePath(QStringLiteral("notes.txt")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not an archive");
    }

    void init()
    {
        brindle::test::reset_user_state();
        // The text is global, so an archive named by an earlier test would otherwise still be
        // there when the next window is built.
        set_command_line_text(QString());
        brindle::test::start_mode_window_state();
    }

    void dropped_files_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("taken"); // the archive that becomes current, or "" when ignored
        const auto local
            = [this](const char* name) { return QUrl::fromLocalFile(m_files.filePath(QLatin1String(name))); };
        const QString upper = m_files.filePath(QStringLiteral("UPPER.ZIP"));
        QTest::newRow("one .zip file") << QList<QUrl>{ local("dropped.zip") }
                                       << m_files.filePath(QStringLiteral("dropped.zip"));
        QTest::newRow("upper-case .ZIP") << QList<QUrl>{ local("UPPER.ZIP") } << upper;
        QTest::newRow("other file") << QList<QUrl>{ local("notes.txt") } << QString();
        // Two archives are refused as a whole; the first one is not picked out of the pair.
        QTest::newRow("two archives") << QList<QUrl>{ local("dropped.zip"), local("other.zip") } << QString();
        QTest::newRow("folder named .zip") << QList<QUrl>{ local("folder.zip") } << QString();
        // Nothing creates gone.zip, so the suffix fits but there is no file behind it.
        QTest::newRow("missing .zip file") << QList<QUrl>{ local("gone.zip") } << QString();
        QTest::newRow("web address") << QList<QUrl>{ QUrl(QStringLiteral("https://example.com/dropped.zip")) }
                                     << QString();
        // The empty list tells dropped_files() to drop plain text instead of addresses.
        QTest::newRow("no address at all") << QList<QUrl>{} << QString();
    }

    void dropped_files()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, taken);
        for (const bool advanced : { false, true }) {
            // init() ran only once for this data row. Without a reset on each pass, an archive
            // taken by the simple window would still be in app_state() when the advanced one is
            // built.
            brindle::test::reset_user_state();
            brindle::test::start_mode_window_state();
            DialogAnswerer answers;
            auto window = make_window(advanced);
            QMimeData data;
            if (urls.isEmpty()) {
                // The text reads like an archive's name, yet without an address it must not be
                // taken.
                data.setText(QStringLiteral("dropped.zip"));
            } else {
                data.setUrls(urls);
            }
            // The window has to decide when the drag enters: it accepts exactly when there is an
            // archive to take. After a refusal the label and the fields below are still empty,
            // which compares equal to QString().
            QCOMPARE(drag_and_drop(*window, data), !taken.isEmpty());
            QCOMPARE(archive_label(*window)->text(), taken);
            QCOMPARE(app_state().current_zipfile, taken);
            QCOMPARE(app_state().previous_zipfiles, taken.isEmpty() ? QStringList() : QStringList{ taken });
            QCOMPARE(app_state().carried_zipfile, taken);
            if (advanced) {
                // dropped.zip gives 2 rows, UPPER.ZIP gives 1, and a refused drop leaves the list
                // at 0.
                QCOMPARE(control<QTableView>(*window, "ListView1")->model()->rowCount(),
                         taken == m_archive ? 2 : (taken.isEmpty() ? 0 : 1));
                QCOMPARE(control<QPushButton>(*window, "Command1")->isEnabled(), !taken.isEmpty());
            } else {
                QCOMPARE(control<QPushButton>(*window, "Command2")->isEnabled(), !taken.isEmpty());
            }
            // A refused drop is ignored quietly, with no message box.
            QVERIFY(answers.messages.isEmpty());
        }
    }

    void dropped_archive_replaces_the_picked_one()
    {
        for (const bool advanced : { false, true }) {
            DialogAnswerer answers;
            // The answer has to be in place before the click, because the click opens the file
            // dialog that uses it up.
            answers.file_answers = { m_other_archive };
            auto window = make_window(advanced);
            control<QPushButton>(*window, advanced ? "Command6" : "Command1")->click();
            QCOMPARE(app_state().current_zipfile, m_other_archive);
            QMimeData data;
            data.setUrls({ QUrl::fromLocalFile(m_archive) });
            QVERIFY(drag_and_drop(*window, data));
            QCOMPARE(archive_label(*window)->text(), m_archive);
            QCOMPARE(app_state().app_path, m_archive); // the next file dialog starts beside it
            // State is not reset between the passes, so the advanced window starts with both
            // archives already in the history. Still finding 2 there shows that taking a known
            // archive again adds no second entry.
            QCOMPARE(app_state().previous_zipfiles.size(), 2);
        }
    }

    void archive_name_with_markup_is_shown_as_it_is()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("<h1>big<")));
        // The slash inside "</h1>" splits the path, so this names the file "h1>.zip" in the folder
        // "<h1>big<" made above, while the whole path reads like markup.
        const QString archive = dir.filePath(QStringLiteral("<h1>big</h1>.zip")); // a folder, then the file
        QVERIFY(ZipMaker().file(QStringLiteral("a.txt"), "a").write(archive));
        for (const bool advanced : { false, true }) {
            DialogAnswerer answers;
            answers.file_answers = { archive };
            auto window = make_window(advanced);
            control<QPushButton>(*window, advanced ? "Command6" : "Command1")->click();
            QLabel* label = archive_label(*window);
            QCOMPARE(label->text(), archive);
            // text() returns the raw string whatever the format, so the comparison above would
            // pass even if the label drew a heading. Only the plain format rules that out, since a
            // label left on automatic detection may treat such a path as rich text.
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
    }

    void centred_on_the_screen_data()
    {
        QTest::addColumn<bool>("advanced");
        QTest::newRow("simple") << false;
        QTest::newRow("advanced") << true;
    }

    void centred_on_the_screen()
    {
        QFETCH(bool, advanced);
        auto window = make_window(advanced);
        const QScreen* screen = QGuiApplication::primaryScreen();
        // The top left corner starts 20 pixels from the bottom right one of the usable area, so
        // the window lies mostly outside it and has to be moved.
        window->move(screen->availableGeometry().bottomRight() - QPoint(20, 20)); // where a switch may leave it
        window->centre_on(screen);
        window->show();
        expect_centred_inside(window->frameGeometry(), screen->availableGeometry());
    }

    void bigger_than_the_screen_keeps_its_top_left_corner_on_it()
    {
        SimpleWindow window;
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen->availableGeometry();
        // Plain centring would put the corner 150 pixels left of the area and 100 above it, half
        // of the 300 and 200 extra. The check below demands the area's own corner instead.
        window.setFixedSize(area.size() + QSize(300, 200));
        window.move(area.topLeft() - QPoint(500, 500));
        window.centre_on(screen);
        QCOMPARE(window.frameGeometry().topLeft(), area.topLeft());
    }

    // Alt and a letter opens the one menu or presses the one control that shows it underlined;
    // two captions on one key would make Qt cycle the focus between them instead.
    void access_keys_are_unique_data()
    {
        QTest::addColumn<bool>("advanced");
        QTest::newRow("simple") << false;
        QTest::newRow("advanced") << true;
    }

    void access_keys_are_unique()
    {
        QFETCH(bool, advanced);
        const std::unique_ptr<ModeWindow> window = make_window(advanced);
        const QMultiMap<QString, QString> keys = access_keys(*window);
        for (const QString& key : keys.uniqueKeys()) {
            // On a clash the message gives the key and every caption that claims it.
            QVERIFY2(keys.count(key) == 1, qPrintable(key + QStringLiteral(": ") + keys.values(key).join(" | ")));
        }
        // The menus keep their keys.
        const QList<std::pair<const char*, const char*>> menus{
            { "menu_file", "Alt+F" }, { "menu_actions", "Alt+A" }, { "menu_options", "Alt+O" }, { "menu_help", "Alt+H" }
        };
        for (const auto& [menu, key] : menus) {
            // The title proves that the menu owns the letter; the lookup after it proves that
            // access_keys() found the key on the bar, so the uniqueness check above covered it.
            QCOMPARE(QKeySequence::mnemonic(control<QMenu>(*window, menu)->title()).toString(),
                     QString::fromLatin1(key));
            QVERIFY(keys.contains(QString::fromLatin1(key)));
        }
        QVERIFY(keys.size() > menus.size()); // the buttons' keys were seen as well
    }

    // A group's frame and title are drawn around its check boxes and option buttons, never across
    // their boxes or captions.
    void group_frames_clear_their_controls_data() { access_keys_are_unique_data(); }

    void group_frames_clear_their_controls()
    {
        QFETCH(bool, advanced);
        const std::unique_ptr<ModeWindow> window = make_window(advanced);
        window->show();
        for (const QGroupBox* group : window->findChildren<QGroupBox*>()) {
            // Below the title and the line at the top; inside the one-pixel lines at the sides and bottom.
            QRect inside = group->rect().adjusted(1, 0, -1, -1);
            // For a group of 200 by 100 whose contents start at 18, the allowed area runs from 1
            // to 198 across and from 18 to 98 down.
            inside.setTop(group->contentsRect().top());
            // A child's geometry is relative to its direct parent, so only direct children can be
            // compared with the group's own rectangle.
            for (const QAbstractButton* child : group->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
                if (qobject_cast<const QCheckBox*>(child) == nullptr
                    && qobject_cast<const QRadioButton*>(child) == nullptr) {
                    continue;
                }
                QVERIFY2(inside.contains(child->geometry()),
                         qPrintable(QStringLiteral("%1 %2 crosses the frame of %3, inside %4")
                                        .arg(child->objectName(), rect_text(child->geometry()), group->objectName(),
                                             rect_text(inside))));
            }
        }
    }

    void second_unzip_click_during_a_run_does_nothing()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("double.zip"));
        QVERIFY(ZipMaker().file(QStringLiteral("readme.txt"), "r").write(archive));
        set_command_line_text(archive);
        app_state().select_folder_to_extract_to = false;
        // Browsing opens the folder once after each run, so the recorded launches count the runs.
        app_state().after_unzipped = AfterExtraction::browse;
        LaunchRecorder launches;
        DialogAnswerer answers;
        SimpleWindow window;
        auto* unzip = control<QPushButton>(window, "Command2");
        // The posted click is still waiting when the direct click below starts the run, so it can
        // arrive while that run is going on.
        post_click(unzip);
        QTest::mouseClick(unzip, Qt::LeftButton);
        // Delivers whatever is still queued before counting. A click that had merely been put off
        // would start a second run here and add a launch.
        QCoreApplication::processEvents();
        QCOMPARE(launches.launched, QList<QUrl>{ QUrl::fromLocalFile(app_state().temp_unzip_folder) });
        // once the run is over the button works again
        QTest::mouseClick(unzip, Qt::LeftButton);
        QCOMPARE(launches.launched.size(), 2);
    }

    void second_install_click_during_a_run_asks_once()
    {
        QTemporaryDir dir;
        const QString archive = dir.filePath(QStringLiteral("tool.zip"));
        QVERIFY(ZipMaker().file(QStringLiteral("setup.exe"), "MZ setup").write(archive));
        set_command_line_text(archive);
        LaunchRecorder launches;
        DialogAnswerer answers;
        // One question is expected but two answers are ready, so a second question would be
        // answered as well and show up in the counts below.
        answers.message_answers = { QMessageBox::Yes, QMessageBox::Yes };
        AdvancedWindow window;
        auto* install = control<QPushButton>(window, "Command3");
        post_click(install);
        QTest::mouseClick(install, Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(answers.messages.size(), 1);
        QCOMPARE(answers.messages.first().title, QStringLiteral("Start Installer?"));
        QCOMPARE(launches.launched.size(), 1);
    }
};

BRINDLE_TEST_MAIN(TestModeWindow)
#include "test_mode_window.moc"
