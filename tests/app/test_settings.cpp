// The settings store and the load / save of AppState: reading forms, defaults, the history keys,
// the protected password, the remembered .zip default, and damaged or unwritable stores.
#include "app/app_settings.h"
#include "app/app_state.h"
#include "app/password_protection.h"
#include "app/product_info.h"
#include "app/settings_store.h"
#include "app/write_probe.h"
#include "common/test_files.h"
#include "common/test_main.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSettings>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using brindle::app::app_state;
using brindle::app::get_setting;
using brindle::app::is_protected_form;
using brindle::app::load_settings;
using brindle::app::save_setting;
using brindle::app::save_settings;
using brindle::app::SettingsWriteFailure;
namespace product_info = brindle::app::product_info;

using brindle::test::reset_user_state;

namespace {

// Tests plant and read back values under this name and the "data" group directly, so both must
// match where load_settings looks. If they drift apart, planted values would no longer show up in
// app_state().
const QString app_name = product_info::settings_application;
const QString data = QStringLiteral("data");

// Asked of the store on each call rather than kept in a constant, so the tests look at the file
// the store itself would use at that moment.
QString ini_path()
{
    return SettingsStore::file_path(app_name);
}

// Goes round the store, so that bytes the store would not write itself can be planted. The folder
// is made first because QFile::open creates no folders. The file closes when the function returns,
// so the content is on disk before the caller loads it.
void write_raw_ini(const QByteArray& content)
{
    QDir().mkpath(QFileInfo(ini_path()).path());
    QFile f(ini_path());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// Shows the text as it lies in the store, not the value AppState makes of it. The marker default
// tells a key that is missing from one stored with an empty value.
QString stored(const QString& key)
{
    return get_setting(app_name, data, key, QStringLiteral("<absent>"));
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls this before each test function and before each data row, so a row may plant its
    // own key without clearing up after the row before it.
    void init() { reset_user_state(); }

    // Loading is not a pure read: set_extension_flag is "1" afterwards although nothing was stored
    // before. show_help stays absent, so loading does not write out a key merely because it is
    // missing.
    void empty_store_gives_defaults()
    {
        load_settings();
        const AppState& s = app_state();
        QCOMPARE(s.previous_zips(), 0);
        QCOMPARE(s.form_style, 0);
        QCOMPARE(s.use_directory_paths, true);
        QCOMPARE(s.overwrite_existing_files, false);
        QCOMPARE(s.select_folder_to_extract_to, true);
        QCOMPARE(s.after_unzipped, AfterExtraction::install);
        QCOMPARE(s.after_unzipped2, AfterExtraction::nothing);
        QCOMPARE(s.hide_password, 1);
        QCOMPARE(s.remembered_password, QString());
        QCOMPARE(stored(QStringLiteral("set_extension_flag")), QStringLiteral("1"));
        QCOMPARE(stored(QStringLiteral("show_help")), QStringLiteral("<absent>"));
    }

    // Each row plants one text under one key. The expected column is the resulting AppState value
    // written as a number, so flags, enums and counts can share it: true is "1",
    // AfterExtraction::nothing is "2".
    void reading_forms_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // flags: True/False in any case, or a number; anything else is the default
        QTest::newRow("flag true lower") << "overwrite_existing_files"
                                         << "true"
                                         << "1";
        QTest::newRow("flag TRUE") << "overwrite_existing_files"
                                   << "TRUE"
                                   << "1";
        QTest::newRow("flag -1") << "overwrite_existing_files"
                                 << "-1"
                                 << "1";
        // The rows that expect 0 use a flag whose default is true, and the rows that expect 1 use
        // overwrite_existing_files, whose default is false. A text that was not understood would
        // fall back to the default and fail the row.
        QTest::newRow("flag 0") << "use_directory_paths"
                                << "0"
                                << "0";
        QTest::newRow("flag fAlSe") << "use_directory_paths"
                                    << "fAlSe"
                                    << "0";
        // "maybe" is no flag text, so the default true comes back as "1". With
        // overwrite_existing_files the same fallback would read "0".
        QTest::newRow("flag garbage keeps default") << "use_directory_paths"
                                                    << "maybe"
                                                    << "1";
        // small integers: listed values only
        QTest::newRow("after_unzipped 1") << "after_unzipped"
                                          << "1"
                                          << "1";
        QTest::newRow("after_unzipped 3 -> default") << "after_unzipped"
                                                     << "3"
                                                     << "0";
        QTest::newRow("after_unzipped text -> default") << "after_unzipped"
                                                        << "two"
                                                        << "0";
        // The two options accept different values. 0 is install, which the first option takes as
        // its default, but the second refuses it and falls back to 2, nothing. 1 is browse and is
        // accepted by both.
        QTest::newRow("after_unzipped2 0 -> default") << "after_unzipped2"
                                                      << "0"
                                                      << "2";
        QTest::newRow("after_unzipped2 1") << "after_unzipped2"
                                           << "1"
                                           << "1";
        QTest::newRow("hide_password 0") << "hide_password"
                                         << "0"
                                         << "0";
        QTest::newRow("hide_password 5 -> default") << "hide_password"
                                                    << "5"
                                                    << "1";
        // form_style takes no default: other numbers and text are kept so no window opens
        QTest::newRow("form_style 1") << "form_style"
                                      << "1"
                                      << "1";
        QTest::newRow("form_style 2") << "form_style"
                                      << "2"
                                      << "2";
        // Text that is no number becomes -1 and not 0, so it stays distinct from the 0 that an
        // empty store gives.
        QTest::newRow("form_style text") << "form_style"
                                         << "x"
                                         << "-1";
        // counts: negative reads as 0, garbage as the default 0
        QTest::newRow("previous_zips -3") << "previous_zips"
                                          << "-3"
                                          << "0";
        QTest::newRow("previous_zips junk") << "previous_zips"
                                            << "lots"
                                            << "0";
    }

    // A key without a branch below leaves actual empty, and the comparison fails. A row for a new
    // key therefore needs its own branch here as well.
    void reading_forms()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The text goes in before load_settings, which copies the store into AppState. A value
        // saved afterwards would not be seen until the next load.
        save_setting(app_name, data, key, text);
        load_settings();
        const AppState& s = app_state();
        QString actual;
        if (key == QLatin1String("overwrite_existing_files")) {
            actual = QString::number(int(s.overwrite_existing_files));
        } else if (key == QLatin1String("use_directory_paths")) {
            actual = QString::number(int(s.use_directory_paths));
        } else if (key == QLatin1String("after_unzipped")) {
            actual = QString::number(static_cast<int>(s.after_unzipped));
        } else if (key == QLatin1String("after_unzipped2")) {
            actual = QString::number(static_cast<int>(s.after_unzipped2));
        } else if (key == QLatin1String("hide_password")) {
            actual = QString::number(s.hide_password);
        } else if (key == QLatin1String("form_style")) {
            actual = QString::number(s.form_style);
        } else if (key == QLatin1String("previous_zips")) {
            actual = QString::number(s.previous_zips());
        }
        QCOMPARE(actual, expected);
    }

    // Checks both halves of a save: first the exact text of the keys, which later starts depend
    // on, then that a cleared AppState gets the same history back from that text.
    void save_writes_every_key_in_stored_form()
    {
        // Starts from the defaults, so fields left alone below show how a default is stored:
        // use_directory_paths becomes "True" and after_unzipped becomes "0".
        load_settings();
        AppState& s = app_state();
        // Blanks, a comma, quotes and letters outside ASCII need quoting or encoding in an INI
        // file. The paths must come back unchanged, as one item each.
        s.previous_zipfiles = { QStringLiteral("/a/b c, d \"q\".zip"), QStringLiteral("/ü/ñ.zip") };
        s.form_style = 1;
        s.overwrite_existing_files = true;
        s.after_unzipped2 = AfterExtraction::browse;
        s.hide_password = 0;
        save_settings();
        // The history is a count plus keys numbered from 1. Two paths give previous_zips "2",
        // previous_zipfiles1 and previous_zipfiles2.
        QCOMPARE(stored(QStringLiteral("previous_zips")), QStringLiteral("2"));
        QCOMPARE(stored(QStringLiteral("previous_zipfiles1")), QStringLiteral("/a/b c, d \"q\".zip"));
        QCOMPARE(stored(QStringLiteral("previous_zipfiles2")), QStringLiteral("/ü/ñ.zip"));
        QCOMPARE(stored(QStringLiteral("form_style")), QStringLiteral("1"));
        // Flags are written as words while the enums and hide_password are written as decimal
        // numbers. The reader also accepts numbers for flags, but the writer keeps to this one
        // form.
        QCOMPARE(stored(QStringLiteral("use_directory_paths")), QStringLiteral("True"));
        QCOMPARE(stored(QStringLiteral("overwrite_existing_files")), QStringLiteral("True"));
        QCOMPARE(stored(QStringLiteral("select_folder_to_extract_to")), QStringLiteral("True"));
        QCOMPARE(stored(QStringLiteral("after_unzipped")), QStringLiteral("0"));
        QCOMPARE(stored(QStringLiteral("after_unzipped2")), QStringLiteral("1"));
        QCOMPARE(stored(QStringLiteral("hide_password")), QStringLiteral("0"));
        // No password was set in this test, yet the key is written, and in the protected form.
        // "<absent>" would come back here if the save had skipped it.
        QVERIFY(is_protected_form(stored(QStringLiteral("memorybank"))));

        // s refers to the shared state, so this clears what app_state() returns. Without it the
        // comparison below could pass on the values still in memory.
        s = AppState{};
        load_settings();
        QCOMPARE(app_state().previous_zipfiles,
                 QStringList({ QStringLiteral("/a/b c, d \"q\".zip"), QStringLiteral("/ü/ñ.zip") }));
    }

    // The stored count decides how many keys are read, not the keys that happen to exist. Count 2
    // with five keys gives two items; count 3 with two keys gives three items, the last one empty.
    void history_count_limits_what_is_read_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("present");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("count 0 reads no keys") << 0 << 2 << QStringList();
        QTest::newRow("count 2 of 5 present") << 2 << 5 << QStringList({ "/z/1.zip", "/z/2.zip" });
        QTest::newRow("absent key gives empty item") << 3 << 2 << QStringList({ "/z/1.zip", "/z/2.zip", "" });
    }

    void history_count_limits_what_is_read()
    {
        QFETCH(int, count);
        QFETCH(int, present);
        QFETCH(QStringList, expected);
        save_setting(app_name, data, QStringLiteral("previous_zips"), QString::number(count));
        // Keys start at 1, not 0. With present 2 this writes previous_zipfiles1 and
        // previous_zipfiles2, holding /z/1.zip and /z/2.zip.
        for (int i = 1; i <= present; ++i) {
            save_setting(app_name, data, QStringLiteral("previous_zipfiles%1").arg(i),
                         QStringLiteral("/z/%1.zip").arg(i));
        }
        load_settings();
        QCOMPARE(app_state().previous_zipfiles, expected);
    }

    // A save writes the count and the keys up to it and leaves higher ones where they are. After
    // going from five items to three, keys 4 and 5 still hold the old paths, and the count of 3
    // keeps them from being read. A reader that went on until a key was missing would bring them
    // back.
    void shrinking_list_leaves_higher_keys_unread()
    {
        load_settings();
        app_state().previous_zipfiles = { "/1.zip", "/2.zip", "/3.zip", "/4.zip", "/5.zip" };
        save_settings();
        app_state().previous_zipfiles = { "/1.zip", "/2.zip", "/3.zip" };
        save_settings();
        QCOMPARE(stored(QStringLiteral("previous_zipfiles4")), QStringLiteral("/4.zip"));
        QCOMPARE(stored(QStringLiteral("previous_zipfiles5")), QStringLiteral("/5.zip"));
        app_state() = AppState{};
        load_settings();
        QCOMPARE(app_state().previous_zips(), 3);
    }

    // Text without the v1: prefix is taken as the password itself. Text that has the prefix but
    // cannot be opened gives an empty password, so the raw stored text does not turn up as if it
    // were one.
    void memorybank_forms_data()
    {
        QTest::addColumn<QString>("stored_text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("plain value from an older store") << "s3cret, with comma"
                                                         << "s3cret, with comma";
        QTest::newRow("protected but damaged") << "v1:AAAAbm90IGEgcmVhbCBjaXBoZXJ0ZXh0IGF0IGFsbCEhISEhISEhISEh"
                                               << "";
        QTest::newRow("protected but not base64") << "v1:***"
                                                  << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void memorybank_forms()
    {
        QFETCH(QString, stored_text);
        QFETCH(QString, expected);
        save_setting(app_name, data, QStringLiteral("memorybank"), stored_text);
        load_settings();
        QCOMPARE(app_state().remembered_password, expected);
    }

    // Follows a password stored in clear through its change of form: loading accepts it as it is,
    // the next save protects it, and a later load gives the same password back.
    void plain_memorybank_is_protected_at_next_save()
    {
        save_setting(app_name, data, QStringLiteral("memorybank"), QStringLiteral("hunter2"));
        load_settings();
        QCOMPARE(app_state().remembered_password, QStringLiteral("hunter2"));
        save_settings();
        const QString text = stored(QStringLiteral("memorybank"));
        QVERIFY(is_protected_form(text));
        QVERIFY(!text.contains(QStringLiteral("hunter2")));
        // The raw file is searched as well as the one key, so a clear copy left elsewhere in the
        // file, under another key or in a comment, would be found too.
        QFile ini(ini_path());
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(!ini.readAll().contains("hunter2"));

        app_state() = AppState{};
        load_settings();
        QCOMPARE(app_state().remembered_password, QStringLiteral("hunter2"));

        // The key lies in a file of its own under XDG_DATA_HOME and not among the settings, so the
        // settings file alone is not enough to read the password back.
        const QString key = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/brindle/memorybank.key");
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(key).constData(), &st), 0);
        // st_mode also carries the file type, so the mask keeps just the permission bits. 0600
        // lets the owner read and write and gives the group and others nothing. The u suffix
        // matches the unsigned st_mode, because QCOMPARE wants both sides of one type.
        QCOMPARE(st.st_mode & 0777, 0600u);

        // another key (a new account, a lost key file) cannot read it: empty, no crash
        QVERIFY(QFile::remove(key));
        app_state() = AppState{};
        load_settings();
        QCOMPARE(app_state().remembered_password, QString());
    }

    // A proper key file holds 32 bytes. The rows give 0, 5 and 40, so neither a short nor an
    // overlong file may be used by padding or cutting it.
    void broken_key_file_is_replaced_data()
    {
        QTest::addColumn<QByteArray>("key_bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("cut short") << QByteArray(5, 'k');
        QTest::newRow("too long") << QByteArray(40, 'k');
    }

    // The first save makes a key, which is then overwritten with the row's bytes. Loading with the
    // broken key must give an empty password, and the next save must make a new key that reads
    // back what was saved with it.
    void broken_key_file_is_replaced()
    {
        QFETCH(QByteArray, key_bytes);
        load_settings();
        app_state().remembered_password = QStringLiteral("first");
        save_settings();
        const QString key = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/brindle/memorybank.key");
        QCOMPARE(QFileInfo(key).size(), qint64(32));
        brindle::test::write_file(key, key_bytes);

        app_state() = AppState{};
        load_settings();
        QCOMPARE(app_state().remembered_password, QString()); // never garbage

        // A new password is needed to show recovery: "first" was protected with the key that is
        // gone, so it stays lost. "second" is saved with the replacement key and must survive a
        // reload.
        app_state().remembered_password = QStringLiteral("second");
        save_settings();
        struct stat st
        {
        };
        QCOMPARE(::stat(QFile::encodeName(key).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);
        QCOMPARE(st.st_size, off_t(32));
        // made under a temporary name and moved into place: nothing else is left beside it
        QCOMPARE(QDir(QFileInfo(key).path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{ QStringLiteral("memorybank.key") });
        app_state() = AppState{};
        load_settings();
        QCOMPARE(app_state().remembered_password, QStringLiteral("second"));
    }

    // A key file that others can read counts as no key. The save then leaves the stored password
    // as it was, neither protecting the new one with that key nor writing it in clear, and the new
    // one lives on in AppState.
    void key_readable_by_others_is_not_used()
    {
        const QString key = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/brindle/memorybank.key");
        QDir().mkpath(QFileInfo(key).path());
        QFile f(key);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The length is the right 32 bytes, so the permissions are the one thing left for which
        // the key can be refused.
        f.write(QByteArray(32, 'k'));
        f.close();
        // The mode is set outright because the mode of a newly created file depends on the umask.
        // 0644 adds reading for the group and others to the owner's rights.
        QVERIFY(::chmod(QFile::encodeName(key).constData(), 0644) == 0);
        save_setting(app_name, data, QStringLiteral("memorybank"), QStringLiteral("old"));
        load_settings();
        app_state().remembered_password = QStringLiteral("newpass");
        save_settings();
        QCOMPARE(stored(QStringLiteral("memorybank")), QStringLiteral("old")); // not written in clear
        QCOMPARE(app_state().remembered_password, QStringLiteral("newpass")); // kept for this run
    }

    // The file as a whole is of no use in these rows, so the reader must fall back to defaults and
    // still finish. A header without its closing bracket opens no group, so the form_style=1 under
    // "[data" does not count.
    void damaged_stores_give_defaults_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("binary garbage") << QByteArray("\x00\xff\xfe[data\x01]\nform_style=\xff\xfe\n", 22);
        QTest::newRow("not utf-8") << QByteArray("[data]\nuse_directory_paths=\xe9\xe8\n");
        QTest::newRow("unterminated group") << QByteArray("[data\nform_style=1\n");
        // 5 * 1024 * 1024 is 5,242,880 bytes in a single line without a line end or an equals
        // sign.
        QTest::newRow("huge") << QByteArray(5 * 1024 * 1024, 'x');
    }

    // The two fields checked are ones the rows try to set, so 0 and true mean that nothing from
    // the damaged text got through.
    void damaged_stores_give_defaults()
    {
        QFETCH(QByteArray, content);
        write_raw_ini(content);
        load_settings();
        QCOMPARE(app_state().form_style, 0);
        QCOMPARE(app_state().use_directory_paths, true);
        save_settings(); // must not crash either
    }

    void unreadable_lines_leave_other_keys_data()
    {
        QTest::addColumn<QByteArray>("bad_line");
        QTest::newRow("line without =") << QByteArray("this line lost its equals sign\n");
        // The literal is split before the 1 because a hex escape takes in as many hex digits as
        // follow. Written in one piece, \xfe1 would be read as a single escape and the digit would
        // be lost.
        QTest::newRow("invalid UTF-8 in a value") << QByteArray("after_unzipped=\xff\xfe"
                                                                "1\n");
        QTest::newRow("invalid UTF-8 in a key") << QByteArray("after\xe9_unzipped=1\n");
        QTest::newRow("stray [ line") << QByteArray("[\n");
        // A header without "]" must not start a new group. The keys after it still belong to
        // [data], or use_directory_paths and the second history item would be lost.
        QTest::newRow("section without ]") << QByteArray("[other\n");
        // The length is given because the text begins with a NUL byte. Without it QByteArray would
        // measure the literal as a C string and end up empty.
        QTest::newRow("NUL bytes") << QByteArray("\x00\x01\x02\n", 4);
    }

    // Good lines before and after the bad one keep their values; reading alone changes nothing;
    // the first save keeps the original as .bak and writes every value.
    void unreadable_lines_leave_other_keys()
    {
        QFETCH(QByteArray, bad_line);
        // The damaged line stands in the middle on purpose. History item 1 lies before it, while
        // the count and item 2 lie after it, so the full history comes back only if both halves
        // are read.
        const QByteArray original = QByteArray("; written by hand\n[data]\nform_style=1\n"
                                               "previous_zipfiles1=\"/z/a, b.zip\"\n")
            + bad_line + QByteArray("use_directory_paths=False\nprevious_zips=2\nprevious_zipfiles2=/z/\xc3\xbc.zip\n");
        write_raw_ini(original);
        const QString bak = ini_path() + QStringLiteral(".bak");

        // stored() reads through the store without saving. The file must still be byte for byte
        // the same afterwards and no .bak may exist, so looking at a damaged file costs the user
        // nothing.
        QCOMPARE(stored(QStringLiteral("form_style")), QStringLiteral("1"));
        QCOMPARE(stored(QStringLiteral("use_directory_paths")), QStringLiteral("False"));
        // In one row the damaged line is after_unzipped with invalid bytes before the 1. The key
        // must then read as absent, not as a repaired value.
        QCOMPARE(stored(QStringLiteral("after_unzipped")), QStringLiteral("<absent>"));
        QCOMPARE(brindle::test::read_file(ini_path()), original);
        QVERIFY(!QFileInfo::exists(bak));

        load_settings(); // saves set_extension_flag: the first save
        const QStringList history{ QStringLiteral("/z/a, b.zip"), QStringLiteral("/z/\u00fc.zip") };
        QCOMPARE(app_state().form_style, 1);
        QCOMPARE(app_state().use_directory_paths, false);
        QCOMPARE(app_state().previous_zipfiles, history);
        QCOMPARE(brindle::test::read_file(bak), original);

        app_state().overwrite_existing_files = true;
        save_settings();
        QCOMPARE(brindle::test::read_file(bak), original); // kept as it was, not taken again
        // The rewritten file holds what could be read plus the new values. The damaged line lives
        // on in the .bak alone.
        QVERIFY(!brindle::test::read_file(ini_path()).contains(bad_line));
        // A plain QSettings reads the file instead of Brindle's own store, which shows that the
        // result is ordinary INI. The group becomes the first part of the key, as in
        // data/form_style, and status() would report a format error if parsing had failed.
        QSettings plain(ini_path(), QSettings::IniFormat);
        QCOMPARE(plain.value(QStringLiteral("data/form_style")).toString(), QStringLiteral("1"));
        QCOMPARE(plain.value(QStringLiteral("data/use_directory_paths")).toString(), QStringLiteral("False"));
        QCOMPARE(plain.value(QStringLiteral("data/overwrite_existing_files")).toString(), QStringLiteral("True"));
        QCOMPARE(plain.value(QStringLiteral("data/set_extension_flag")).toString(), QStringLiteral("1"));
        QCOMPARE(plain.status(), QSettings::NoError);

        app_state() = AppState{};
        load_settings();
        QCOMPARE(app_state().previous_zipfiles, history);
        QCOMPARE(app_state().overwrite_existing_files, true);
    }

    // A .bak is for files with lines that could not be read, so unusual but valid writing must not
    // cause one. The file mixes line ends, starts with a byte order mark and has blanks round "=".
    // An unquoted value ends at ";", so form_style is 1, while the quoted path keeps its ";" and
    // "=".
    void clean_hand_written_file_gets_no_bak()
    {
        // comments, blank lines, quotes around ";" and "=", a line continued after a backslash
        write_raw_ini("\xEF\xBB\xBF; comment without equals\n\n[data]\r\nform_style = 1 ; trailing comment\r\n"
                      "previous_zips=1\nprevious_zipfiles1=\"/z/x;y=z.zip\"\nmemorybank=\"a\\\nb\"\n");
        load_settings();
        save_settings();
        QVERIFY(!QFileInfo::exists(ini_path() + QStringLiteral(".bak")));
        QCOMPARE(app_state().form_style, 1);
        QCOMPARE(app_state().previous_zipfiles, QStringList{ QStringLiteral("/z/x;y=z.zip") });
    }

    void unreadable_and_read_only_stores()
    {
        // Root may read and write whatever the mode bits say, so the chmod calls below would block
        // nothing and the checks would fail.
        if (::geteuid() == 0) {
            QSKIP("permission bits do not stop root");
        }
        save_setting(app_name, data, QStringLiteral("form_style"), QStringLiteral("1"));
        const QString dir = QFileInfo(ini_path()).path();
        // With mode 0 the file is there but cannot be read. The stored 1 must not show, and the
        // last check of the test proves that this load did not replace the file with defaults
        // either.
        QVERIFY(::chmod(QFile::encodeName(ini_path()).constData(), 0) == 0);
        load_settings();
        QCOMPARE(app_state().form_style, 0);
        QVERIFY(::chmod(QFile::encodeName(ini_path()).constData(), 0600) == 0);
        // The file itself is writable again, but 0500 forbids creating or renaming anything in its
        // folder. The save must then change nothing and not complain: AppState says 0 and the file
        // still says 1.
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0500) == 0);
        app_state().form_style = 0;
        save_settings(); // silent
        // Full rights return before the last check, so that the file can be read normally and the
        // folder cleared later.
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0700) == 0);
        QCOMPARE(stored(QStringLiteral("form_style")), QStringLiteral("1"));
    }

    // At each start: what Brindle set as the .zip default is remembered, so a program the user
    // chose afterwards survives the next starts, and a choice taken away again gives it back.
    void zip_default_follows_the_users_choice()
    {
        const QString list = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list");
        const QString ours = product_info::app_id + QStringLiteral(".desktop");
        // The comparisons cover the whole file, so a stray line or a second entry would fail the
        // test as surely as a wrong program name.
        const QByteArray brindle_set = "[Default Applications]\napplication/zip=" + ours.toUtf8() + "\n";
        const QByteArray user_chose = "[Default Applications]\napplication/zip=org.kde.ark.desktop;\n";

        load_settings(); // the first start takes it
        QCOMPARE(brindle::test::read_file(list), brindle_set);
        QCOMPARE(stored(QStringLiteral("zip_default_written")), ours);
        // Equal content would not show whether the file was written again, so its time of change
        // is compared as well.
        const QDateTime written_at = QFileInfo(list).lastModified();
        load_settings(); // and the same again: nothing to write
        QCOMPARE(brindle::test::read_file(list), brindle_set);
        QCOMPARE(QFileInfo(list).lastModified(), written_at);

        brindle::test::write_file(list, user_chose);
        // Two starts, because a mistake would show at the second. If the first remembered the
        // user's program as the one Brindle had set, the second would take that for its own entry
        // and replace it.
        load_settings();
        load_settings();
        QCOMPARE(brindle::test::read_file(list), user_chose);
        QCOMPARE(stored(QStringLiteral("zip_default_written")), ours);

        // The group is still there but names no program for .zip. With no choice left to respect,
        // the next start sets Brindle again.
        brindle::test::write_file(list, "[Default Applications]\n");
        load_settings();
        QCOMPARE(brindle::test::read_file(list), brindle_set);
    }

    // A Brindle that set the default at every start without remembering it said so with
    // set_extension_flag: the user's later choice is kept from the first start on.
    void zip_default_chosen_after_an_older_brindle()
    {
        const QString list = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list");
        const QByteArray user_chose = "[Default Applications]\napplication/zip=org.gnome.FileRoller.desktop\n";
        brindle::test::write_file(list, user_chose);
        // The flag without zip_default_written marks the older program. It must be stored before
        // the load, because with neither key this would count as a first start, which takes the
        // default over.
        save_setting(app_name, data, QStringLiteral("set_extension_flag"), QStringLiteral("1"));
        load_settings();
        QCOMPARE(brindle::test::read_file(list), user_chose);
        QCOMPARE(stored(QStringLiteral("zip_default_written")), QStringLiteral("<absent>"));
    }

    // A settings file that cannot be written is told with the file and the system's reason; the
    // options are read as usual and live in AppState.
    void unwritable_settings_say_why_data()
    {
        // The blocker text picks the setup in the test function, and the expected reason is kept
        // as an errno number so that its wording can come from the system at run time.
        QTest::addColumn<QString>("blocker"); // what stands where the settings go
        QTest::addColumn<int>("error_number");
        // Opening a path whose folder part is a plain file gives ENOTDIR, opening a folder for
        // writing gives EISDIR, and creating something in a folder without write permission gives
        // EACCES.
        QTest::newRow("the settings folder is a file") << "folder is a file" << int(ENOTDIR);
        QTest::newRow("the settings file is a folder") << "file is a folder" << int(EISDIR);
        QTest::newRow("the settings folder is read-only") << "read-only folder" << int(EACCES);
    }

    void unwritable_settings_say_why()
    {
        QFETCH(QString, blocker);
        QFETCH(int, error_number);
        const QString folder = QFileInfo(ini_path()).path();
        if (blocker == QLatin1String("folder is a file")) {
            brindle::test::write_file(folder, "not a folder");
        } else if (blocker == QLatin1String("file is a folder")) {
            // mkpath gets the path of the settings file itself, so a folder now stands under the
            // file's name.
            QVERIFY(QDir().mkpath(ini_path()));
        } else {
            if (::geteuid() == 0) {
                QSKIP("permission bits do not stop root");
            }
            // The file must be written before the folder loses its write permission. Its
            // form_style=1 later proves that the settings were still read.
            write_raw_ini("[data]\nform_style=1\n");
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0500) == 0);
        }

        // The result is kept and the permissions are given back before the first check. A failing
        // QVERIFY leaves the function at once, and the folder would otherwise stay read-only.
        const std::optional<SettingsWriteFailure> failure = load_settings();
        ::chmod(QFile::encodeName(folder).constData(), 0700);

        QVERIFY(failure.has_value());
        QCOMPARE(failure->file, ini_path());
        QCOMPARE(failure->reason, QString::fromLocal8Bit(std::strerror(error_number)));
        // In the read-only folder the file can still be read, so its 1 arrives. In the other two
        // rows there is no settings file to read, and the default 0 remains.
        QCOMPARE(app_state().form_style, blocker == QLatin1String("read-only folder") ? 1 : 0);
        app_state().overwrite_existing_files = true;
        save_settings(); // silent
        QCOMPARE(app_state().overwrite_existing_files, true);
    }

    // The first load covers a store that has yet to be made, the second one that exists. An empty
    // text from why_unwritable means that writing would work.
    void writable_settings_report_nothing()
    {
        QVERIFY(!load_settings().has_value()); // a first start makes the folder
        QVERIFY(!load_settings().has_value());
        QCOMPARE(brindle::app::why_unwritable(ini_path()), QString());
        // Hidden files are listed too, since a leftover from the probe could have a name that
        // starts with a dot.
        QStringList left = QDir(QFileInfo(ini_path()).path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left, QStringList{ QFileInfo(ini_path()).fileName() }); // the probe left nothing
    }

    // A plain file stands where the config folder's parent should be, so the folder cannot be
    // made, not even by root. Loading and saving must both get through this and leave the
    // defaults.
    void missing_config_folder_is_silent()
    {
        // The environment belongs to the whole process, so the old value is kept here and put back
        // at the end for the tests that follow.
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        const QString blocker = qEnvironmentVariable("HOME") + QStringLiteral("/not-a-folder");
        QFile f(blocker);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(blocker + QStringLiteral("/config")));
        load_settings();
        save_settings();
        QCOMPARE(app_state().form_style, 0);
        qputenv("XDG_CONFIG_HOME", saved);
    }
};

BRINDLE_TEST_MAIN(TestSettings)
#include "test_settings.moc"
