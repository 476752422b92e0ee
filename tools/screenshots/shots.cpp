// The windows brindle-screenshots renders, and the sample state they show.
#include "shots.h"

#include "app/app_state.h"
#include "app/command_line.h"
#include "app/settings_store.h"
#include "archive/facade/unzip_engine.h"
#include "common/zip_maker.h"
#include "extract/extraction_dialog.h"
#include "extract/overwrite_prompt.h"
#include "extract/password_prompt.h"
#include "startup/startup.h"
#include "ui/about_dialog.h"
#include "ui/advanced_window.h"
#include "ui/folder_chooser.h"
#include "ui/simple_window.h"
#include "ui/welcome_dialog.h"

#include <QApplication>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>

using brindle::app::app_state;
using brindle::app::set_command_line_text;
using brindle::startup::make_copyright_notice;

// Has to run before the first Shot is made: make_extraction_window() reads last_folder and
// previous_zipfiles from the shared AppState, and writes into the Downloads folder created here.
void prepare_sample_state(const QString& home)
{
    AppState& s = app_state();
    make_copyright_notice();
    // Keep the trailing slash: subfolder names are appended directly, here and in
    // make_extraction_window(), so without it "Tools/" would end up as
    // "Brindle_unzipfolderTools/".
    s.last_folder = home + QStringLiteral("/Brindle_unzipfolder/");
    for (const char* sub : { "Games", "My Zips", "Photos 2024", "Tools" }) {
        QDir().mkpath(s.last_folder + QLatin1String(sub));
    }
    // A mode window shown here must not stop for the welcome screen.
    s.welcome_check_done = true;
    s.folder_caption = QStringLiteral("Select folder to extract .ZIP file to...");

    // The mode windows open with a downloaded archive current and two more in the history.
    s.select_folder_to_extract_to = true;
    s.use_directory_paths = true;
    const QString downloads = home + QStringLiteral("/Downloads/");
    // Order matters, as make_extraction_window() picks its archive by index 2. These are only
    // paths: this function writes just the current archive, and the setup-tools one appears when
    // its own shot is made.
    s.previous_zipfiles
        = { downloads + QStringLiteral("fonts-collection.zip"), downloads + QStringLiteral("Holiday Photos.zip"),
            downloads + QStringLiteral("setup-tools-2.4.zip") };
    const QString current = downloads + QStringLiteral("Holiday Photos.zip");
    QDir().mkpath(downloads);
    brindle::test::ZipMaker photos;
    photos.file(QStringLiteral("Read Me.txt"), "Holiday photos, summer.\n");
    photos.dir(QStringLiteral("Beach/"));
    for (const char* name : { "Beach/sunset.jpg", "Beach/dunes.jpg", "Beach/pier at night.jpg", "Harbour/boats.jpg",
                              "Harbour/lighthouse.jpg" }) {
        // The size follows the length of the name, so the entries differ without a table:
        // "Beach/dunes.jpg" has 15 characters and gets 63000 bytes, "Beach/pier at night.jpg" has
        // 23 and gets 71000. Stored keeps the packed size realistic, since a run of one repeated
        // byte would deflate to almost nothing.
        photos.file(QString::fromLatin1(name), QByteArray(48000 + 1000 * int(qstrlen(name)), 'j'),
                    brindle::test::ZipMaker::Method::Stored);
    }
    photos.encrypted(QStringLiteral("private/passport.jpg"), QByteArray(20000, 'p'), "secret");
    photos.write(current);
    // Set only after write(), so the path already names a complete archive.
    set_command_line_text(current);

    SettingsStore store(FolderChooser::previous_folders_application());
    // Total has to equal the number of FolderN entries, which count from 1. A third folder needs
    // Folder3 and a Total of 3.
    store.save(QStringLiteral("Previous Folders"), QStringLiteral("Total"), QStringLiteral("2"));
    store.save(QStringLiteral("Previous Folders"), QStringLiteral("Folder1"), s.last_folder + QStringLiteral("Games/"));
    store.save(QStringLiteral("Previous Folders"), QStringLiteral("Folder2"), s.last_folder + QStringLiteral("Tools/"));
}

namespace {

// The extraction window of "UnZIP!" on the installer download of the history, rendered while it
// writes the installer itself; Cancel then stops the run.
std::unique_ptr<QWidget> make_extraction_window()
{
    AppState& s = app_state();
    const QString archive = s.previous_zipfiles.at(2);
    brindle::test::ZipMaker tools;
    tools.file(QStringLiteral("setup-tools/Read Me.txt"), "Run setup.exe to install the tools.\n");
    tools.file(QStringLiteral("setup-tools/License.txt"), QByteArray(3000, 'l'));
    tools.file(QStringLiteral("setup-tools/docs/manual.html"), QByteArray(40000, 'm'));
    // 48 << 20 is 50331648 bytes, far more than the other entries, so that progress is reported
    // repeatedly while this one entry is being written and show_extraction_window() can catch it
    // partway.
    tools.file(QStringLiteral("setup-tools/setup.exe"), QByteArray(48 << 20, 's'));
    tools.file(QStringLiteral("setup-tools/uninstall.exe"), QByteArray(200000, 'u'));
    tools.write(archive);
    s.unzip_error_texts = UnzipEngine::error_texts();
    s.overwrite_existing_files = true;
    ExtractionJob job;
    job.archive = archive;
    job.destination = s.last_folder + QStringLiteral("Tools/");
    job.scope = ExtractScope::all;
    return std::make_unique<ExtractionDialog>(job);
}

// Runs the extraction and renders from inside a progress report. The handler captures local
// variables by reference, which stay valid because the loop at the end keeps this function running
// until the window closes.
void show_extraction_window(QWidget& window, const std::function<void()>& take)
{
    auto* entry_bar = window.findChild<QProgressBar*>(QStringLiteral("ProgressBar2"));
    bool taken = false;
    QObject::connect(window.findChild<UnzipEngine*>(QStringLiteral("engine")), &UnzipEngine::progress_event, &window,
                     [&](const QString&, qint32, qint32&) {
                         // Slowed down, so the window updates a few times during the installer.
                         QThread::msleep(15);
                         // Renders once, on the first report with the bar from 40 to 99: 38 is
                         // passed over, 41 is taken, and 60 is then ignored. If no report lands in
                         // that range, take() is never called and main() counts the shot as
                         // failed.
                         if (!taken && entry_bar->value() >= 40 && entry_bar->value() < 100) {
                             taken = true;
                             take();
                             // click() runs the button's handlers before it returns, so it has to
                             // follow take().
                             window.findChild<QPushButton*>(QStringLiteral("Command1"))->click();
                         }
                     });
    window.show();
    // Needs the window shown first, or the loop would end at once. Waiting for events avoids
    // spinning while idle.
    while (window.isVisible()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// The question an existing file raises, worded as the engine asks it (for a user's usual home
// rather than the tool's temporary one).
std::unique_ptr<QWidget> make_overwrite_prompt()
{
    // Fixed text keeps the picture identical from run to run.
    return std::make_unique<OverwritePrompt>(
        QStringLiteral("/home/alex/Brindle_unzipfolder/Tools/setup-tools/Read Me.txt already exists.\n\n"
                       "Existing file: 35 bytes, modified 2026-03-02 18:40:11\n"
                       "File in the archive: 35 bytes, modified 2026-11-27 09:15:42\n\nReplace the existing file?"));
}

} // namespace

// Builds no window itself; main() calls each make() in list order. An empty third member selects
// main()'s plain show, paint and render path. File names must differ, or a later picture replaces
// an earlier one.
std::vector<Shot> all_shots()
{
    return {
        { QStringLiteral("simple_window.png"), [] { return std::make_unique<SimpleWindow>(); }, {} },
        { QStringLiteral("advanced_window.png"), [] { return std::make_unique<AdvancedWindow>(); }, {} },
        { QStringLiteral("folder_chooser.png"), [] { return std::make_unique<FolderChooser>(); }, {} },
        { QStringLiteral("welcome_dialog.png"), [] { return std::make_unique<WelcomeDialog>(); }, {} },
        { QStringLiteral("about_dialog.png"), [] { return std::make_unique<AboutDialog>(); }, {} },
        { QStringLiteral("overwrite_prompt.png"), make_overwrite_prompt, {} },
        { QStringLiteral("password_prompt.png"),
          [] { return std::make_unique<PasswordPrompt>(QStringLiteral("setup-tools/setup.exe")); },
          {} },
        // Last: it writes an archive of the history and extracts it into Tools/.
        { QStringLiteral("extraction_dialog.png"), make_extraction_window, show_extraction_window },
    };
}
