// The welcome screen, the about box, Help and the downloads command, through the real windows.
#include "app/app_state.h"
#include "app/product_info.h"
#include "app/settings_store.h"
#include "common/dialog_answerer.h"
#include "common/launch_recorder.h"
#include "common/test_main.h"
#include "extract/extraction_dialog.h"
#include "extract/no_installer_notice.h"
#include "extract/overwrite_prompt.h"
#include "extract/password_prompt.h"
#include "ui/about_dialog.h"
#include "ui/advanced_window.h"
#include "ui/folder_chooser.h"
#include "ui/simple_window.h"
#include "ui/welcome_dialog.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

using brindle::app::app_state;
using brindle::app::get_setting;
namespace product_info = brindle::app::product_info;

using brindle::test::click_button;
using brindle::test::DialogAnswerer;
using brindle::test::LaunchRecorder;

namespace {

// The marker returned for a missing key lets a test tell "nothing stored" from any stored value,
// an empty one included.
QString stored_show_help()
{
    return get_setting(product_info::settings_application, QStringLiteral("data"), QStringLiteral("show_help"),
                       QStringLiteral("<absent>"));
}

// Returns null when no action has this object name, and the callers use the result directly, so a
// renamed action has to be renamed in the tests too.
QAction* action(QWidget& window, const char* name)
{
    return window.findChild<QAction*>(QString::fromLatin1(name));
}

void touch(const QString& path)
{
    // QFile does not create missing parent folders, so share/brindle has to be made before the
    // file in it.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<html></html>");
}

// Every text the window shows (titles, labels, buttons, group boxes, menu items, tool tips) that
// speaks of another desktop's programs: none should, on this one.
QStringList foreign_desktop_words(const QWidget& window)
{
    // findChildren leaves out the window itself, so its title is added first.
    QStringList texts{ window.windowTitle() };
    // The search goes down through all levels, so widgets inside group boxes are covered too.
    // Labels, buttons and group boxes are separate branches of the widget classes, so the else-if
    // chain skips none of them; QAbstractButton takes in check boxes and option buttons.
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        texts << widget->toolTip();
        if (const auto* label = qobject_cast<const QLabel*>(widget)) {
            texts << label->text();
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
            texts << button->text();
        } else if (const auto* box = qobject_cast<const QGroupBox*>(widget)) {
            texts << box->title();
        }
    }
    // Menu texts belong to the actions, not to the menu widgets visited above. An action without a
    // tool tip of its own returns its text there, so one bad text can be reported twice.
    for (const QAction* action : window.findChildren<QAction*>()) {
        texts << action->text() << action->toolTip();
    }
    QStringList found;
    for (const QString& text : std::as_const(texts)) {
        // The comparison is case-sensitive, so the ordinary word "windows" in a sentence passes.
        if (text.contains(QLatin1String("Windows")) || text.contains(QLatin1String("Explorer"))) {
            found << text;
        }
    }
    return found;
}

} // namespace

// The windows are built directly, without start_up. LaunchRecorder stands in for opening files and
// addresses and can be told to fail, and DialogAnswerer records message boxes and modal windows,
// so the tests can check what was opened and what the user was told.
class TestAncillary : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        brindle::test::reset_user_state();
        app_state().welcome_check_done = true; // these windows are not the first of a run
    }

    void welcome_screen_closing_data()
    {
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<bool>("by_close_box");
        QTest::addColumn<QString>("show_help");
        // The four rows pair both states of the box with both ways of closing. The stored value
        // follows the box alone: a cleared box gives 0, a ticked one writes nothing.
        QTest::newRow("Ok!, still ticked") << false << false << "<absent>";
        QTest::newRow("Ok!, cleared") << true << false << "0";
        QTest::newRow("close box, cleared") << true << true << "0";
        QTest::newRow("close box, still ticked") << false << true << "<absent>";
    }

    void welcome_screen_closing()
    {
        QFETCH(bool, cleared);
        QFETCH(bool, by_close_box);
        QFETCH(QString, show_help);
        WelcomeDialog welcome;
        // Shown with show, not exec, so the call returns and the test can work the controls
        // itself.
        welcome.show();
        QCOMPARE(welcome.windowTitle(), QStringLiteral("Welcome to Brindle!"));
        auto* check = welcome.findChild<QCheckBox*>(QStringLiteral("Check1"));
        QVERIFY(check->isChecked());
        if (cleared) {
            // The box was just found ticked, so one click clears it.
            QTest::mouseClick(check, Qt::LeftButton);
        }
        if (by_close_box) {
            welcome.close();
        } else {
            click_button(welcome, "Command1");
        }
        QVERIFY(!welcome.isVisible());
        QCOMPARE(stored_show_help(), show_help);
    }

    void welcome_screen_opens_the_file_manager_silently_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("started") << true;
        QTest::newRow("failed") << false;
    }

    void welcome_screen_opens_the_file_manager_silently()
    {
        QFETCH(bool, succeeds);
        LaunchRecorder recorder;
        recorder.succeed = succeeds;
        DialogAnswerer answerer;
        WelcomeDialog welcome;
        welcome.show();
        click_button(welcome, "Command2");
        // Both rows expect the same launch and the same silence: a failed start brings no message
        // and leaves the welcome screen open, unlike the about box's home page button.
        QCOMPARE(recorder.launched, QList<QUrl>{ QUrl::fromLocalFile(QDir::homePath()) });
        QVERIFY(answerer.messages.isEmpty());
        QVERIFY(welcome.isVisible());
    }

    void about_box_shows_version_and_contacts()
    {
        // Set before the dialog is built, since Label1_0 is compared with it below.
        app_state().copyright_notice = QStringLiteral("Copyright (C) 2025 Tarvo Software");
        AboutDialog about;
        QCOMPARE(about.windowTitle(), QStringLiteral("About..."));
        QCOMPARE(app_state().version, QStringLiteral("3.0.0"));
        // The label is used without a null check, so each name passed in must exist in the dialog.
        const auto text = [&](const char* name) { return about.findChild<QLabel*>(QString::fromLatin1(name))->text(); };
        QCOMPARE(text("Label1_8"), QStringLiteral("Version: 3.0.0"));
        QCOMPARE(text("Label1_0"), app_state().copyright_notice);
        QCOMPARE(text("Label1_3"), QStringLiteral("Tarvo Software"));
        QCOMPARE(text("Label1_4"), product_info::support_email);
        QCOMPARE(text("Label1_6"), product_info::toll_free_number);
        QCOMPARE(text("Label1_7"), product_info::local_number);
        QVERIFY(!about.findChild<QLabel*>(QStringLiteral("Picture2"))->pixmap().isNull());
        // A wrong or scaled picture would pass the check above; the exact size catches it.
        QCOMPARE(about.findChild<QLabel*>(QStringLiteral("Picture2"))->pixmap().size(), QSize(244, 54));
        QVERIFY(!about.findChild<QLabel*>(QStringLiteral("Picture1"))->pixmap().isNull());
    }

    void about_box_home_page_data()
    {
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("opened") << true;
        QTest::newRow("failed") << false;
    }

    void about_box_home_page()
    {
        QFETCH(bool, succeeds);
        LaunchRecorder recorder;
        recorder.succeed = succeeds;
        DialogAnswerer answerer;
        AboutDialog about;
        about.show();
        click_button(about, "Command2");
        QCOMPARE(recorder.launched, QList<QUrl>{ QUrl(product_info::home_page_url) });
        QVERIFY(product_info::home_page_url.endsWith(QLatin1String("/brindle.htm?ref=10001&where=program")));
        if (succeeds) {
            QVERIFY(answerer.messages.isEmpty());
        } else {
            // A failure is told in one box with the address and the reason on lines of their own.
            QCOMPARE(answerer.messages.size(), 1);
            QCOMPARE(answerer.messages.first().title, QStringLiteral("Shell Error!"));
            QCOMPARE(answerer.messages.first().text,
                     QStringLiteral("Error Shelling Out To System!\n\n") + product_info::home_page_url
                         + QLatin1Char('\n') + recorder.failure_reason);
        }
        // The about box stays open whether or not the page could be opened; Command1 is what
        // closes it.
        QVERIFY(about.isVisible());
        click_button(about, "Command1");
        QVERIFY(!about.isVisible());
    }

    void help_file_is_looked_for_beside_the_program_then_in_share_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("beside only") << true << false << "bin/help.html";
        QTest::newRow("installed only") << false << true << "share/brindle/help.html";
        // With both files in place the one beside the program wins.
        QTest::newRow("both") << true << true << "bin/help.html";
        // With no file anywhere the path beside the program is still returned, not an empty one,
        // so the caller has a path to name in its message.
        QTest::newRow("neither") << false << false << "bin/help.html";
    }

    void help_file_is_looked_for_beside_the_program_then_in_share()
    {
        QFETCH(bool, beside);
        QFETCH(bool, installed);
        QFETCH(QString, expected);
        QTemporaryDir prefix;
        // The folder is made for every row, so the rows differ just in which help files exist.
        QDir().mkpath(prefix.filePath(QStringLiteral("bin")));
        if (beside) {
            touch(prefix.filePath(QStringLiteral("bin/help.html")));
        }
        if (installed) {
            touch(prefix.filePath(QStringLiteral("share/brindle/help.html")));
        }
        // The argument is the program's folder, and share is looked for next to it. The texts are
        // compared exactly, so a result still holding ".." would fail.
        QCOMPARE(ModeWindow::help_file(prefix.filePath(QStringLiteral("bin"))), prefix.filePath(expected));
    }

    void dialogs_are_fixed_and_centred_over_their_owner_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<bool>("close_box");
        QTest::newRow("welcome screen") << "WelcomeDialog" << true;
        QTest::newRow("about box") << "AboutDialog" << true;
        QTest::newRow("folder chooser") << "FolderChooser" << true;
        QTest::newRow("no-installer notice") << "NoInstallerNotice" << true;
        QTest::newRow("overwrite prompt") << "OverwritePrompt" << false;
        QTest::newRow("password prompt") << "PasswordPrompt" << false;
        QTest::newRow("extraction window") << "ExtractionDialog" << false;
    }

    void dialogs_are_fixed_and_centred_over_their_owner()
    {
        QFETCH(QString, dialog);
        QFETCH(bool, close_box);
        // Gives the folder chooser an existing folder to start from; it has to be set before the
        // dialog is built.
        app_state().last_folder = QDir::homePath() + QLatin1Char('/');
        SimpleWindow owner;
        // The window lives on the stack, so it must not delete itself when closed.
        owner.setAttribute(Qt::WA_DeleteOnClose, false);
        const QRect area = owner.screen()->availableGeometry();
        owner.centre_on(owner.screen());
        // The shift of 40 and 30 pixels is far more than the 1 pixel allowed below, so a dialog
        // centred on the screen instead of its owner fails.
        owner.move(owner.pos() + QPoint(40, 30)); // off the middle, yet with room for each dialog around it
        owner.show();

        // Declared after owner and therefore destroyed first. In the other order the owner would
        // delete its child and the pointer would delete it again.
        std::unique_ptr<QDialog> box;
        if (dialog == QLatin1String("WelcomeDialog")) {
            box = std::make_unique<WelcomeDialog>(&owner);
        } else if (dialog == QLatin1String("AboutDialog")) {
            box = std::make_unique<AboutDialog>(&owner);
        } else if (dialog == QLatin1String("FolderChooser")) {
            box = std::make_unique<FolderChooser>(&owner);
        } else if (dialog == QLatin1String("NoInstallerNotice")) {
            box = std::make_unique<NoInstallerNotice>(&owner);
        } else if (dialog == QLatin1String("OverwritePrompt")) {
            box = std::make_unique<OverwritePrompt>(QStringLiteral("a.txt exists"), &owner);
        } else if (dialog == QLatin1String("PasswordPrompt")) {
            box = std::make_unique<PasswordPrompt>(QStringLiteral("secret.txt"), &owner);
        } else {
            // This branch takes every name not matched above, so a new data row needs a branch of
            // its own or it tests the extraction window.
            ExtractionJob nothing_to_read; // scope some without entries: the window reads no archive
            nothing_to_read.scope = ExtractScope::some;
            box = std::make_unique<ExtractionDialog>(nothing_to_read, &owner);
        }
        const Qt::WindowFlags flags = box->windowFlags();
        QVERIFY(flags & Qt::CustomizeWindowHint); // the window manager adds no buttons of its own
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QCOMPARE(bool(flags & Qt::WindowCloseButtonHint), close_box);
        // Equal minimum and maximum sizes are what keeps the user from resizing the dialog.
        QCOMPARE(box->minimumSize(), box->maximumSize());
        QCOMPARE(box->parentWidget(), &owner);
        QCOMPARE(foreign_desktop_words(*box), QStringList());
        QCOMPARE(foreign_desktop_words(owner), QStringList());
        AdvancedWindow advanced;
        QCOMPARE(foreign_desktop_words(advanced), QStringList());

        if (dialog != QLatin1String("ExtractionDialog")) { // shown, it would start its run
            box->show();
            const QRect frame = box->frameGeometry();
            QVERIFY(area.contains(frame));
            const QPoint expected = owner.frameGeometry().center();
            // Centres are whole pixels, so odd and even widths can differ by one: an owner 401
            // wide at 0 has its centre at 200, a dialog 100 wide at 150 has it at 199.
            QVERIFY(qAbs(frame.center().x() - expected.x()) <= 1);
            QVERIFY(qAbs(frame.center().y() - expected.y()) <= 1);
            box->hide();
        }
    }

    // The menus and buttons of both mode windows that lead to the about box, Help and downloads.
    void mode_window_commands_data()
    {
        QTest::addColumn<bool>("advanced");
        QTest::newRow("simple") << false;
        QTest::newRow("advanced") << true;
    }

    void mode_window_commands()
    {
        QFETCH(bool, advanced);
        std::unique_ptr<ModeWindow> window;
        if (advanced) {
            window = std::make_unique<AdvancedWindow>();
        } else {
            window = std::make_unique<SimpleWindow>();
        }
        // The unique_ptr owns the window, so the close at the end must not delete it as well.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->show();
        LaunchRecorder recorder;
        DialogAnswerer answerer;

        QVERIFY(action(*window, "call_help") != nullptr && action(*window, "about") != nullptr);
        QCOMPARE(action(*window, "call_help")->text(), QStringLiteral("Help"));
        QCOMPARE(action(*window, "about")->text(), QStringLiteral("About This Program"));
        // The separator has a different object name in each of the two windows.
        QVERIFY(action(*window, advanced ? "skip2" : "skip4")->isSeparator());
        QAction* downloads = action(*window, "downloads");
        QCOMPARE(downloads->text(), QStringLiteral("&Top Internet .ZIP File Downloads!"));
        QVERIFY(window->menuBar()->actions().contains(downloads)); // a top-level item, no menu
        QVERIFY(downloads->menu() == nullptr);

        // No help page beside the test program: the mode windows' shell error.
        action(*window, "call_help")->trigger();
        // The missing page is noticed before anything is launched, so the recorder stays empty
        // although it would have reported success.
        QVERIFY(recorder.launched.isEmpty());
        QCOMPARE(answerer.messages.size(), 1);
        QCOMPARE(answerer.messages.first().title, QStringLiteral("Brindle"));
        QVERIFY(answerer.messages.first().text.startsWith(QStringLiteral("Shell Execute Error.\n\n")));
        QVERIFY(answerer.messages.first().text.endsWith(QStringLiteral("/help.html\nThe file does not exist.")));

        downloads->trigger();
        QCOMPARE(recorder.launched, QList<QUrl>{ QUrl(product_info::downloads_url) });
        QVERIFY(product_info::downloads_url.endsWith(QLatin1String("/?ref=10001&where=program")));
        // Still the one message from Help: a successful launch says nothing.
        QCOMPARE(answerer.messages.size(), 1);
        // From here on the recorder reports a failure, so the same command now has to show the
        // shell error with the address and the reason.
        recorder.succeed = false;
        downloads->trigger();
        QCOMPARE(answerer.messages.size(), 2);
        QCOMPARE(answerer.messages.last().text,
                 QStringLiteral("Shell Execute Error.\n\n") + product_info::downloads_url + QLatin1Char('\n')
                     + recorder.failure_reason);

        action(*window, "about")->trigger();
        QStringList expected_modals{ QStringLiteral("AboutDialog") };
        // The simple window also has a button for the about box, so it is opened twice there and
        // once in the advanced window.
        if (!advanced) {
            auto* button = window->findChild<QPushButton*>(QStringLiteral("Command4"));
            QCOMPARE(button->text(), QStringLiteral("A&bout This Program"));
            QCOMPARE(button->toolTip(), QStringLiteral(" Click here to learn more about this program "));
            QTest::mouseClick(button, Qt::LeftButton);
            expected_modals << QStringLiteral("AboutDialog");
        }
        // The whole list is compared, so a welcome screen turning up over these windows would fail
        // here; init prevents it by setting welcome_check_done.
        QCOMPARE(answerer.modal_windows, expected_modals);
        QVERIFY(!window->windowIcon().isNull());
        window->close();
    }
};

BRINDLE_TEST_MAIN(TestAncillary)
#include "test_ancillary.moc"
