// UnzipEngine: the archive engine, driven through numbered properties, actions and events.
#include "archive/unzip_engine.h"

#include "archive/destination_folder.h"
#include "archive/engine_error.h"
#include "archive/entry_extractor.h"
#include "archive/extraction_events.h"
#include "archive/name_pattern.h"
#include "archive/open_archive.h"

#include <QFile>
#include <QHash>

#include <cstdio>
#include <ctime>

#include <sys/stat.h>

namespace {

// One row of the table that lets properties be reached by name as well as by number.
struct NamedProperty
{
    const char* name;
    int number;
};

// The names are matched exactly, case included. A new property needs a row here to be reachable by
// name, and a case in both number switches below; without the cases its value would land in
// other_properties and the engine would not see it.
constexpr NamedProperty property_names[] = {
    {"zip_file", UnzipEngine::zip_file_number},
    {"file_spec", UnzipEngine::file_spec_number},
    {"item_index", UnzipEngine::item_index_number},
    {"destination", UnzipEngine::destination_number},
    {"overwrite_flag", UnzipEngine::overwrite_flag_number},
    {"no_directory_names_flag", UnzipEngine::no_directory_names_flag_number},
    {"item_count", UnzipEngine::item_count_number},
    {"decrypt_password", UnzipEngine::decrypt_password_number},
    {"error_code", UnzipEngine::error_code_number},
    {"item_number", UnzipEngine::item_number_number},
    {"item_size", UnzipEngine::item_size_number},
    {"item_method", UnzipEngine::item_method_number},
    {"item_path_flag", UnzipEngine::item_path_flag_number},
    {"item_date", UnzipEngine::item_date_number},
    {"item_name", UnzipEngine::item_name_number},
    {"action", UnzipEngine::action_number},
    {"item_flags", UnzipEngine::item_flags_number},
};

// Returns -1 for a name not in the table; both callers take any negative number as "no such
// property".
int number_of(const QString& name)
{
    for (const NamedProperty& p : property_names) {
        if (name == QLatin1String(p.name)) {
            return p.number;
        }
    }
    return -1;
}

// "yyyy-MM-ddTHH:mm:ss" in local time. localtime_r reads the time zone once per process, where
// QDateTime asks the C library to look at it again (a stat of /etc/localtime) for every entry.
QString local_time_text(qint64 seconds)
{
    const time_t t = time_t(seconds);
    struct tm local {};
    // localtime_r gives null when the year does not fit its field; the date is then left empty, as
    // for an entry without a time.
    if (localtime_r(&t, &local) == nullptr) {
        return QString();
    }
    char text[64];
    // struct tm counts years from 1900 and months from 0: tm_year 124 with tm_mon 0 is printed as
    // 2024-01.
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return QString::fromLatin1(text);
}

} // namespace

// Holds the property values and carries out the actions. A caller writes properties, which only
// stores them, and then writes action, which runs perform() to its end before returning; the
// results are read back from the item_* fields and error_code. The archive and the destination
// folder stay open between actions, so a loop over many entries opens each of them once. As
// ExtractionEvents, the object also turns the extractor's reports into signals of q.
struct UnzipEngine::Impl final : ExtractionEvents
{
    // The extractor is given this object as its ExtractionEvents, which is how its calls reach the
    // three overrides below.
    explicit Impl(UnzipEngine* owner) : q(owner), extractor(*this) {}

    UnzipEngine* q;

    // Properties.
    QString zip_file;
    QString file_spec;
    // -1 names no entry: load, extract and test answer entry_not_found until an index is set.
    // Indexes start at 0.
    qint64 item_index = -1;
    QString destination;
    bool overwrite_flag = false;
    bool no_directory_names_flag = false;
    qint64 item_count = 0;
    QString decrypt_password;
    int error_code = 0;
    qint64 item_number = 0;
    qint64 item_size = 0;
    int item_method = 0;
    int item_path_flag = 0;
    QString item_date;
    QString item_name;
    int action = 0;
    int item_flags = 0;
    // Values written under numbers that have no field of their own; they are kept only to be read
    // back.
    QHash<int, QVariant> other_properties;

    // The open archive, kept across actions while zip_file names the same unchanged file. That is
    // checked (one stat) by the first action after zip_file or destination is written and by
    // every count or listing start, not by every action: 32,767 entries would mean as many stats.
    std::unique_ptr<OpenArchive> archive;
    // True means that the next action may use what is open without a stat. The setters of zip_file
    // and destination clear their own flag, and so do count and list for the archive.
    bool archive_checked = false;
    bool destination_checked = false;
    std::unique_ptr<DestinationFolder> destination_folder;
    // Which folder the path led to when it was opened, so that another folder put under the same
    // path is noticed.
    dev_t destination_device = 0;
    ino_t destination_inode = 0;
    // Entry indexes of the current listing, in ascending order. They mean something only for the
    // archive they were taken from, so open_archive() empties the list whenever it opens a file.
    std::vector<qint64> listing;
    // The place in listing of the entry that the next action_list_next loads.
    size_t listing_position = 0;
    EntryExtractor extractor;

    engine_error::Code open_archive();
    engine_error::Code open_destination();
    std::vector<qint64> matching_entries() const;
    void load_item(qint64 index);
    int perform(int code);

    // Asks the connected slots whether to stop. They answer by changing reply during the emit, so
    // a slot has to be called directly for its answer to count; with none connected the run goes
    // on.
    bool cancel_requested() override
    {
        qint32 value1 = 0;
        qint32 value2 = 0;
        qint32 reply = 0;
        Q_EMIT q->cancel_query_event(value1, value2, reply);
        return reply != 0;
    }

    // The signal has a reply argument, but its value is not looked at: progress cannot stop a run,
    // cancel_requested() does that.
    void progress(const QString& entry_text, int percent) override
    {
        qint32 reply = 0;
        Q_EMIT q->progress_event(entry_text, percent, reply);
    }

    // Returns the answer a slot left in reply, or -1 when no slot changed it.
    int message(int kind, const QString& text) override
    {
        QString title;
        qint32 reply = -1;
        Q_EMIT q->message_event(kind, 0, 0, 0, text, title, reply);
        return reply;
    }
};

// Makes archive the one zip_file names, reusing the open one where it can. Each action that needs
// entries calls this first and goes on only when it returns ok.
engine_error::Code UnzipEngine::Impl::open_archive()
{
    if (zip_file.isEmpty()) {
        archive.reset();
        return engine_error::no_archive_named;
    }
    // The order matters: with archive_checked set, is_current() and its stat are skipped. Writing
    // the same zip_file again in the middle of a listing therefore costs one check and keeps the
    // listing, as long as the file has not changed.
    if (archive && (archive_checked || archive->is_current(zip_file))) {
        archive_checked = true;
        return engine_error::ok;
    }
    // The old indexes could point past the end of the new archive or at other entries. After this,
    // action_list_next reports end_of_listing until a new action_list.
    listing.clear();
    engine_error::Code code = engine_error::ok;
    archive = OpenArchive::open(zip_file, code);
    // Set on success only, so that a failed open is tried again by the next action.
    archive_checked = code == engine_error::ok;
    return code;
}

// The counterpart of open_archive() for the folder extracted into. Only action_extract calls it,
// so counting, listing, loading and testing work without a destination.
engine_error::Code UnzipEngine::Impl::open_destination()
{
    // Kept while the destination names the same folder; a folder removed and made again since
    // is opened afresh.
    struct stat st {};
    if (destination_folder && destination_checked) {
        return engine_error::ok;
    }
    // Path, device and inode all have to agree. The path alone would miss a folder that was
    // replaced under the same name, and the handle would go on writing into the old one.
    if (destination_folder && destination_folder->path() == destination
        && ::stat(QFile::encodeName(destination).constData(), &st) == 0 && st.st_dev == destination_device
        && st.st_ino == destination_inode) {
        destination_checked = true;
        return engine_error::ok;
    }
    // The old folder is let go before the new one is opened, so a failure does not leave the
    // previous destination in use.
    destination_folder.reset();
    engine_error::Code code = engine_error::ok;
    destination_folder = DestinationFolder::open(destination, code);
    // Taken after the open, since only then is the folder sure to have been reached under this
    // path.
    if (destination_folder && ::stat(QFile::encodeName(destination).constData(), &st) == 0) {
        destination_device = st.st_dev;
        destination_inode = st.st_ino;
    }
    destination_checked = code == engine_error::ok;
    return code;
}

// Goes through the whole archive once and keeps the indexes whose names match file_spec as it is
// now. Changing file_spec later does not touch a listing already made.
std::vector<qint64> UnzipEngine::Impl::matching_entries() const
{
    std::vector<qint64> found;
    const NamePattern pattern(file_spec);
    const qint64 count = archive ? archive->count() : 0;
    found.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        if (pattern.matches(archive->entry(i).name)) {
            found.push_back(i);
        }
    }
    return found;
}

// Copies one entry's details into the item_* properties. The index must be within the open
// archive: perform() checks item_index itself, and the indexes in listing come from
// matching_entries(). item_index is left alone, so to extract an entry just listed the caller
// copies item_number into it.
void UnzipEngine::Impl::load_item(qint64 index)
{
    const ArchiveEntry& e = archive->entry(index);
    item_number = index;
    item_size = qint64(e.size);
    item_method = e.method;
    item_name = e.name;
    item_path_flag = e.name.contains(QLatin1Char('/')) ? 1 : 0;
    // A negative mtime stands for no usable time and gives an empty date.
    item_date = e.mtime < 0 ? QString() : local_time_text(e.mtime);
    // The flags add up: 1 for encrypted, 2 for a directory, 4 for a symbolic link, so an encrypted
    // link gives 5.
    item_flags = (e.is_encrypted() ? 1 : 0) | (e.is_directory ? 2 : 0) | (e.is_symlink ? 4 : 0);
}

// Runs one action and returns its code, which set_action() stores in error_code. Failures are
// reported through that code alone, and an unknown number changes nothing but it.
int UnzipEngine::Impl::perform(int code)
{
    using namespace engine_error;
    switch (code) {
    case action_none: return ok;
    case action_count: {
        // Clearing the flag makes open_archive() look at the file again, so that a count or a
        // listing starts from the file as it is on disk now.
        archive_checked = false;
        const Code opened = open_archive();
        item_count = opened == ok ? qint64(matching_entries().size()) : 0;
        return opened;
    }
    case action_list: {
        archive_checked = false;
        const Code opened = open_archive();
        // On failure the listing is emptied as well, so a caller that ignores the error gets
        // end_of_listing rather than entries from an earlier listing.
        listing = opened == ok ? matching_entries() : std::vector<qint64>();
        listing_position = 0;
        item_count = qint64(listing.size());
        return opened;
    }
    case action_list_next: {
        if (const Code opened = open_archive(); opened != ok) {
            return opened;
        }
        // Reaching the end leaves the item_* properties at the last entry loaded, and asking again
        // gives the same answer.
        if (listing_position >= listing.size()) {
            return end_of_listing;
        }
        load_item(listing[listing_position++]);
        return ok;
    }
    case action_load:
    case action_extract:
    case action_test: {
        if (const Code opened = open_archive(); opened != ok) {
            return opened;
        }
        // Checked after the archive is open, as the limit is that archive's count: with 3 entries,
        // 0 to 2 are accepted.
        if (item_index < 0 || item_index >= archive->count()) {
            return entry_not_found;
        }
        // Loaded before the work starts, so slots called during an extraction or a test can read
        // the item_* properties, and they describe the entry even when it fails.
        load_item(item_index);
        if (code == action_load) {
            return ok;
        }
        // The password goes on as UTF-8 bytes; for text beyond ASCII these differ from what an
        // older code page would give.
        const QByteArray password = decrypt_password.toUtf8();
        if (code == action_test) {
            return extractor.test(*archive, item_index, password);
        }
        if (const Code opened = open_destination(); opened != ok) {
            return opened;
        }
        // Filled in afresh from the properties for every extraction, so a changed flag applies
        // from the next action on.
        EntryExtractor::Options options;
        options.overwrite = overwrite_flag;
        options.junk_folders = no_directory_names_flag;
        options.password = password;
        return extractor.extract(*archive, item_index, *destination_folder, options);
    }
    default: return unknown_action;
    }
}

UnzipEngine::UnzipEngine(QObject* parent) : QObject(parent), d(std::make_unique<Impl>(this)) {}

UnzipEngine::~UnzipEngine() = default;

// Reads a property by number. A number that was never written gives an invalid QVariant from the
// hash.
QVariant UnzipEngine::property_value(int number) const
{
    switch (number) {
    case zip_file_number: return d->zip_file;
    case file_spec_number: return d->file_spec;
    case item_index_number: return d->item_index;
    case destination_number: return d->destination;
    case overwrite_flag_number: return d->overwrite_flag;
    case no_directory_names_flag_number: return d->no_directory_names_flag;
    case item_count_number: return d->item_count;
    case decrypt_password_number: return d->decrypt_password;
    case error_code_number: return d->error_code;
    case item_number_number: return d->item_number;
    case item_size_number: return d->item_size;
    case item_method_number: return d->item_method;
    case item_path_flag_number: return d->item_path_flag;
    case item_date_number: return d->item_date;
    case item_name_number: return d->item_name;
    case action_number: return d->action;
    case item_flags_number: return d->item_flags;
    default: return d->other_properties.value(number);
    }
}

// Writes a property by number. QVariant converts the value, and text that is not a number becomes
// 0. Results such as item_count can be written here too, though the next action that sets them
// replaces the value.
void UnzipEngine::set_property_value(int number, const QVariant& value)
{
    switch (number) {
    // zip_file, destination and action go through their setters, because writing them does more
    // than store a value: the first two clear a checked flag and action runs.
    case zip_file_number: set_zip_file(value.toString()); break;
    case file_spec_number: d->file_spec = value.toString(); break;
    case item_index_number: d->item_index = value.toLongLong(); break;
    case destination_number: set_destination(value.toString()); break;
    case overwrite_flag_number: d->overwrite_flag = value.toBool(); break;
    case no_directory_names_flag_number: d->no_directory_names_flag = value.toBool(); break;
    case item_count_number: d->item_count = value.toLongLong(); break;
    case decrypt_password_number: d->decrypt_password = value.toString(); break;
    case error_code_number: d->error_code = value.toInt(); break;
    case item_number_number: d->item_number = value.toLongLong(); break;
    case item_size_number: d->item_size = value.toLongLong(); break;
    case item_method_number: d->item_method = value.toInt(); break;
    case item_path_flag_number: d->item_path_flag = value.toInt(); break;
    case item_date_number: d->item_date = value.toString(); break;
    case item_name_number: d->item_name = value.toString(); break;
    case action_number: set_action(value.toInt()); break;
    case item_flags_number: d->item_flags = value.toInt(); break;
    default: d->other_properties.insert(number, value); break;
    }
}

QVariant UnzipEngine::property_value(const QString& name) const
{
    const int number = number_of(name);
    return number < 0 ? QVariant() : property_value(number);
}

// An unknown name is ignored without a sign to the caller; reading one gives an invalid QVariant.
void UnzipEngine::set_property_value(const QString& name, const QVariant& value)
{
    if (const int number = number_of(name); number >= 0) {
        set_property_value(number, value);
    }
}

QString UnzipEngine::zip_file() const { return d->zip_file; }
void UnzipEngine::set_zip_file(const QString& path)
{
    d->zip_file = path;
    // Cleared even when the path is the same, which gives a caller a way to have the file looked
    // at again.
    d->archive_checked = false;
}
QString UnzipEngine::file_spec() const { return d->file_spec; }
void UnzipEngine::set_file_spec(const QString& spec) { d->file_spec = spec; }
qint64 UnzipEngine::item_index() const { return d->item_index; }
void UnzipEngine::set_item_index(qint64 index) { d->item_index = index; }
QString UnzipEngine::destination() const { return d->destination; }
void UnzipEngine::set_destination(const QString& folder)
{
    d->destination = folder;
    // The folder already open is not closed here: the next extraction compares it with the new
    // path and keeps it if it is the same.
    d->destination_checked = false;
}
bool UnzipEngine::overwrite_flag() const { return d->overwrite_flag; }
void UnzipEngine::set_overwrite_flag(bool on) { d->overwrite_flag = on; }
bool UnzipEngine::no_directory_names_flag() const { return d->no_directory_names_flag; }
void UnzipEngine::set_no_directory_names_flag(bool on) { d->no_directory_names_flag = on; }
qint64 UnzipEngine::item_count() const { return d->item_count; }
QString UnzipEngine::decrypt_password() const { return d->decrypt_password; }
void UnzipEngine::set_decrypt_password(const QString& password) { d->decrypt_password = password; }
int UnzipEngine::error_code() const { return d->error_code; }
qint64 UnzipEngine::item_number() const { return d->item_number; }
qint64 UnzipEngine::item_size() const { return d->item_size; }
int UnzipEngine::item_method() const { return d->item_method; }
int UnzipEngine::item_path_flag() const { return d->item_path_flag; }
QString UnzipEngine::item_date() const { return d->item_date; }
QString UnzipEngine::item_name() const { return d->item_name; }
int UnzipEngine::action() const { return d->action; }
int UnzipEngine::item_flags() const { return d->item_flags; }

// Writing the property is what runs the action. The number is stored first, so slots called
// meanwhile read the running action, while error_code still holds the result of the one before.
void UnzipEngine::set_action(int action)
{
    d->action = action;
    d->error_code = d->perform(action);
}

QStringList UnzipEngine::error_texts()
{
    return engine_error::texts();
}

QString UnzipEngine::error_text(int code)
{
    return engine_error::text(code);
}
