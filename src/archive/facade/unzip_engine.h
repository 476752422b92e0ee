// UnzipEngine: the archive engine, driven through numbered properties, actions and events.
#pragma once

#include "archive/room_check.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

// The one place that reads archives and writes extracted files. A caller writes properties;
// writing `action` performs an action, whose result is read from `error_code` and the item
// properties. Events are raised synchronously inside the property write that started the
// action; handlers must be connected with Qt::DirectConnection (the default on one thread) and
// answer through their reference parameters.
class UnzipEngine : public QObject
{
    Q_OBJECT

public:
    // Property numbers. Numbers not listed here (written by the reset sequences) are stored and
    // read back but have no further effect.
    enum Property : int {
        zip_file_number = 1, // text: archive path
        file_spec_number = 2, // text: entry filter, "*.*" when listing
        item_index_number = 3, // entry for actions 7 and 8
        destination_number = 4, // text: target folder of action 8
        overwrite_flag_number = 10, // bool: overwrite without asking
        no_directory_names_flag_number = 13, // bool: drop stored folder names
        item_count_number = 16, // entries found by action 1 or 3
        decrypt_password_number = 21, // text: password of encrypted entries
        // bool: on when the engine is set up for an extraction run, off for a listing; stored and
        // read back, with no further effect.
        extraction_marker_number = 22,
        error_code_number = 24, // result of the last action, 0 = success
        item_number_number = 25, // loaded entry's number
        item_size_number = 26, // uncompressed size (true 64-bit value)
        item_method_number = 28, // ZIP method code
        item_path_flag_number = 29, // non-zero: item_name has a folder part
        item_date_number = 31, // text: "yyyy-MM-ddTHH:mm:ss" local time, "" when none
        item_name_number = 32, // text: stored name, "/" between folders
        action_number = 34, // writing it performs the action
        item_flags_number = 36, // bit 0 encrypted, bit 1 folder, bit 2 symbolic link
        // Past the numbers the reset sequences write. -1 while the archive is intact; else it is
        // damaged (no usable central directory) and this many entries were recovered from their
        // local headers. Set by every action that opens the archive.
        recovered_count_number = 60,
        // text: the character set, as iconv names it, of the names stored without the UTF-8
        // flag; "" (the default) judges it from the names. Writing another value makes the next
        // action read the archive's names afresh.
        name_charset_number = 61,
        // text, read only: the character set the open archive's names that needed one were
        // read in (the one written above or the one judged); "" when none needed one. Set by
        // every action that opens the archive.
        names_read_as_number = 62,
        // text, read only: the ways in which the open archive is damaged or could be read as
        // another archive, one per line, as the engine worked around them: those found on opening
        // it and those its extract and test actions found in entries since. "" for a sound
        // archive. Set by every action that opens the archive.
        damage_number = 63,
    };

    // Actions.
    enum Action : int {
        action_none = 0,
        action_count = 1, // item_count := entries matching file_spec
        action_list = 3, // start a listing; the next action 4 loads the first entry
        action_list_next = 4, // load the next listed entry; non-zero error_code past the end
        action_load = 7, // load the entry chosen by item_index; error_code 0 when it exists
        action_extract = 8, // extract the entry chosen by item_index into destination
        action_test = 9, // decode and check the entry chosen by item_index, writing nothing
    };

    // Result codes with a meaning to callers; every other non-zero code is an error whose
    // text is error_text(code).
    static constexpr int result_ok = 0;
    static constexpr int result_cancelled = 48; // the user stopped the run (overwrite: Cancel)
    static constexpr int result_skipped = 49; // not extracted by the user's choice or for want of a password
    // Not raised by an action: the text of a damaged archive whose entries were recovered (see
    // recovered_count).
    static constexpr int result_archive_damaged = 35;
    // The file ends inside the entry's data: a download cut short, which damage tells about.
    static constexpr int result_entry_cut_off = 38;

    // Message kinds raised through message_event.
    // reply 6 yes, 7 no, 5 yes to all, 2 cancel; no reply (-1) keeps the file
    static constexpr int message_file_exists = 8;
    // value1 is 1 after a wrong password. Reply 1: noted, the entry is skipped (nothing is
    // written for it); reply 6 (yes): decrypt_password has been written meanwhile, try it.
    static constexpr int message_password_needed = 9;
    // why an entry failed, naming it; reply not used
    static constexpr int message_error = 2;
    // e.g. a name changed to stay inside; reply not used
    static constexpr int message_warning = 12;
    // Replies.
    static constexpr int reply_yes = 6;
    static constexpr int reply_no = 7;
    static constexpr int reply_yes_to_all = 5;
    static constexpr int reply_cancel = 2;
    static constexpr int reply_noted = 1;

    explicit UnzipEngine(QObject* parent = nullptr);
    ~UnzipEngine() override;

    // Generic access by number and by name (the names are the lower-case property names above
    // without "_number", e.g. "zip_file"). Writing action_number performs the action.
    QVariant property_value(int number) const;
    void set_property_value(int number, const QVariant& value);
    QVariant property_value(const QString& name) const;
    void set_property_value(const QString& name, const QVariant& value);

    // Named accessors.
    QString zip_file() const;
    void set_zip_file(const QString& path);
    QString file_spec() const;
    void set_file_spec(const QString& pattern);
    qint64 item_index() const;
    void set_item_index(qint64 index);
    QString destination() const;
    void set_destination(const QString& folder);
    bool overwrite_flag() const;
    void set_overwrite_flag(bool on);
    bool no_directory_names_flag() const;
    void set_no_directory_names_flag(bool on);
    qint64 item_count() const;
    QString decrypt_password() const;
    void set_decrypt_password(const QString& password);
    int error_code() const;
    qint64 item_number() const;
    qint64 item_size() const;
    int item_method() const;
    int item_path_flag() const;
    QString item_date() const;
    QString item_name() const;
    int action() const;
    void set_action(int action);
    int item_flags() const;
    qint64 recovered_count() const;
    QString name_charset() const;
    void set_name_charset(const QString& charset);
    QString names_read_as() const;
    QStringList damage() const;
    // The full path of the file the last extract action wrote: "" when it wrote none (an error,
    // a skipped entry, a folder, or an existing file the user chose to keep).
    QString written_file() const;
    // The entries (item numbers) the next extract actions will name, in that order: small ones
    // are then written ahead of their turn on a second thread, each given its name only by its
    // own action. An empty list ends that.
    void expect_items(const QList<qint32>& item_numbers);
    // The room the items take once extracted into destination with the options set now, against
    // the free space there (see room_for_run: a folder not made yet counts by its nearest parent;
    // existing files are counted, as they may be replaced). Nothing when the archive cannot be
    // opened (the next action tells why) or the free space cannot be read.
    std::optional<Room> room_for_items(const QList<qint32>& item_numbers);

    // The table of error texts, indexed by result code 0 to 51.
    static QStringList error_texts();
    // The text for a code; "unknown error" plus the number outside 0 to 51.
    static QString error_text(int code);

Q_SIGNALS:
    // Asked now and then during an action; reply 0 to go on.
    void cancel_query_event(qint32& value1, qint32& value2, qint32& reply);
    // Progress of the current entry: its name and percentage; reply 0.
    void progress_event(const QString& entry_text, qint32 percent, qint32& reply);
    // Questions and notices; the handler may set the title and must set the reply.
    void message_event(qint32 kind, qint32 value1, qint32 value2, qint32 value3, const QString& text, QString& title,
                       qint32& reply);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
