// UnzipEngine: the archive engine, driven through numbered properties, actions and events.
#include "archive/facade/unzip_engine.h"

#include "archive/engine_error.h"
#include "archive/facade/unzip_engine_impl.h"

#include <QFile>

namespace engine_error = brindle::archive::engine_error;

namespace {

// Pairs the text name a caller may use with its property number.
struct NamedProperty
{
    // Compared as Latin-1 text, so it has to stay plain ASCII.
    const char* name;
    int number;
};

// Serves the overloads that take a name. A property added to the enum needs a row here as well;
// without one it can be reached by number but not by name.
constexpr NamedProperty property_names[] = {
    { "zip_file", UnzipEngine::zip_file_number },
    { "file_spec", UnzipEngine::file_spec_number },
    { "item_index", UnzipEngine::item_index_number },
    { "destination", UnzipEngine::destination_number },
    { "overwrite_flag", UnzipEngine::overwrite_flag_number },
    { "no_directory_names_flag", UnzipEngine::no_directory_names_flag_number },
    { "item_count", UnzipEngine::item_count_number },
    { "decrypt_password", UnzipEngine::decrypt_password_number },
    { "extraction_marker", UnzipEngine::extraction_marker_number },
    { "error_code", UnzipEngine::error_code_number },
    { "item_number", UnzipEngine::item_number_number },
    { "item_size", UnzipEngine::item_size_number },
    { "item_method", UnzipEngine::item_method_number },
    { "item_path_flag", UnzipEngine::item_path_flag_number },
    { "item_date", UnzipEngine::item_date_number },
    { "item_name", UnzipEngine::item_name_number },
    { "action", UnzipEngine::action_number },
    { "item_flags", UnzipEngine::item_flags_number },
    { "recovered_count", UnzipEngine::recovered_count_number },
    { "name_charset", UnzipEngine::name_charset_number },
    { "names_read_as", UnzipEngine::names_read_as_number },
    { "damage", UnzipEngine::damage_number },
};

// A linear search with an exact, case-sensitive match: "zip_file" gives 1, "Zip_File" gives -1. No
// property has a negative number, so -1 can stand for an unknown name.
int number_of(const QString& name)
{
    for (const NamedProperty& p : property_names) {
        if (name == QLatin1String(p.name)) {
            return p.number;
        }
    }
    return -1;
}

} // namespace

// Impl gets this object because it raises the signals through it.
UnzipEngine::UnzipEngine(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Impl>(this))
{
}

// Defined here, where Impl is a complete type: the header only declares it, and unique_ptr cannot
// delete an incomplete type.
UnzipEngine::~UnzipEngine() = default;

// Reading performs no action and opens nothing: the values are those the last action or write left
// behind.
QVariant UnzipEngine::property_value(int number) const
{
    switch (number) {
    case zip_file_number:
        return d->zip_file;
    case file_spec_number:
        return d->file_spec;
    case item_index_number:
        return d->item_index;
    case destination_number:
        return d->destination;
    case overwrite_flag_number:
        return d->overwrite_flag;
    case no_directory_names_flag_number:
        return d->no_directory_names_flag;
    case item_count_number:
        return d->item_count;
    case decrypt_password_number:
        return d->decrypt_password;
    case error_code_number:
        return d->error_code;
    case item_number_number:
        return d->item_number;
    case item_size_number:
        return d->item_size;
    case item_method_number:
        return d->item_method;
    case item_path_flag_number:
        return d->item_path_flag;
    case item_date_number:
        // Goes through the helper because the date may still be a number that has not been made
        // into text.
        return d->item_date_text();
    case item_name_number:
        return d->item_name;
    case action_number:
        return d->action;
    case item_flags_number:
        return d->item_flags;
    case recovered_count_number:
        return d->recovered_count;
    case name_charset_number:
        return name_charset();
    case damage_number:
        return d->damage_found.join(QLatin1Char('\n'));
    case names_read_as_number:
        return names_read_as();
    default:
        // Takes in extraction_marker and the numbers without a case above. A number that was not
        // written before gives an invalid QVariant.
        return d->other_properties.value(number);
    }
}

// Values are converted by QVariant, so one that cannot be converted arrives as 0, false or "".
// Properties whose writing has consequences (zip_file, destination, name_charset, action) go
// through their setters; the others are plain stores.
void UnzipEngine::set_property_value(int number, const QVariant& value)
{
    switch (number) {
    case zip_file_number:
        set_zip_file(value.toString());
        break;
    case file_spec_number:
        d->file_spec = value.toString();
        break;
    case item_index_number:
        d->item_index = value.toLongLong();
        break;
    case destination_number:
        set_destination(value.toString());
        break;
    case overwrite_flag_number:
        d->overwrite_flag = value.toBool();
        break;
    case no_directory_names_flag_number:
        d->no_directory_names_flag = value.toBool();
        break;
    case item_count_number:
        d->item_count = value.toLongLong();
        break;
    case decrypt_password_number:
        d->decrypt_password = value.toString();
        break;
    case error_code_number:
        d->error_code = value.toInt();
        break;
    case item_number_number:
        d->item_number = value.toLongLong();
        break;
    case item_size_number:
        d->item_size = value.toLongLong();
        break;
    case item_method_number:
        d->item_method = value.toInt();
        break;
    case item_path_flag_number:
        d->item_path_flag = value.toInt();
        break;
    case item_date_number:
        d->item_date = value.toString();
        // Drops a date still waiting to be made into text; otherwise the next read would replace
        // the text just written with the loaded entry's date.
        d->item_mtime = -1;
        break;
    case item_name_number:
        d->item_name = value.toString();
        break;
    case action_number:
        // Runs the whole action, events included, before this call returns.
        set_action(value.toInt());
        break;
    case item_flags_number:
        d->item_flags = value.toInt();
        break;
    case recovered_count_number:
        d->recovered_count = value.toLongLong();
        break;
    case name_charset_number:
        set_name_charset(value.toString());
        break;
    case names_read_as_number:
        break; // read only
    default:
        d->other_properties.insert(number, value);
        break;
    }
}

// An unknown name reads as an invalid QVariant.
QVariant UnzipEngine::property_value(const QString& name) const
{
    const int number = number_of(name);
    return number < 0 ? QVariant() : property_value(number);
}

// An unknown name is ignored without an error. A known one behaves just as by number, so writing
// "action" performs the action.
void UnzipEngine::set_property_value(const QString& name, const QVariant& value)
{
    if (const int number = number_of(name); number >= 0) {
        set_property_value(number, value);
    }
}

QString UnzipEngine::zip_file() const
{
    return d->zip_file;
}
void UnzipEngine::set_zip_file(const QString& path)
{
    d->zip_file = path;
    // The open archive is kept for now. The next action compares it with the new path, so writing
    // the same path again costs one check and does not reopen an unchanged file or lose a running
    // listing.
    d->archive_checked = false;
}
QString UnzipEngine::file_spec() const
{
    return d->file_spec;
}
void UnzipEngine::set_file_spec(const QString& pattern)
{
    d->file_spec = pattern;
}
qint64 UnzipEngine::item_index() const
{
    return d->item_index;
}
void UnzipEngine::set_item_index(qint64 index)
{
    d->item_index = index;
}
// The list is only stored here. It reaches the extraction in the next extract action, once archive
// and destination are both open; until then the extraction is told to expect nothing, which ends
// the previous list.
void UnzipEngine::expect_items(const QList<qint32>& item_numbers)
{
    d->expected_items.assign(item_numbers.begin(), item_numbers.end());
    d->extraction.expect({});
    d->expectation_given = false;
}
// Opens the archive just as an action would, so recovered_count and damage may change, but
// error_code is left alone. An empty destination gives nothing, as there is no folder to measure.
std::optional<Room> UnzipEngine::room_for_items(const QList<qint32>& item_numbers)
{
    if (d->destination.isEmpty() || d->open_archive() != engine_error::ok) {
        return std::nullopt;
    }
    std::vector<qint64> entries;
    entries.reserve(size_t(item_numbers.size()));
    for (const qint32 number : item_numbers) {
        // Numbers outside the archive are left out: with 3 entries, 0 to 2 count while -1 and 3
        // are dropped. Without this check they would be used as entry indexes.
        if (number >= 0 && number < d->archive->count()) {
            entries.push_back(number);
        }
    }
    // Nobody is asked yet whether existing files go: they are counted.
    return brindle::archive::room_for_run(*d->archive, entries, QFile::encodeName(d->destination), d->extract_options(),
                                          false);
}
QString UnzipEngine::destination() const
{
    return d->destination;
}
// As with the archive, the open folder is kept until the next extract action has compared it with
// the new path.
void UnzipEngine::set_destination(const QString& folder)
{
    d->destination = folder;
    d->destination_checked = false;
}
bool UnzipEngine::overwrite_flag() const
{
    return d->overwrite_flag;
}
// Read afresh by each extract action, so a change applies from the next one on.
void UnzipEngine::set_overwrite_flag(bool on)
{
    d->overwrite_flag = on;
}
bool UnzipEngine::no_directory_names_flag() const
{
    return d->no_directory_names_flag;
}
void UnzipEngine::set_no_directory_names_flag(bool on)
{
    d->no_directory_names_flag = on;
}
qint64 UnzipEngine::item_count() const
{
    return d->item_count;
}
QString UnzipEngine::decrypt_password() const
{
    return d->decrypt_password;
}
void UnzipEngine::set_decrypt_password(const QString& password)
{
    d->decrypt_password = password;
}
int UnzipEngine::error_code() const
{
    return d->error_code;
}
qint64 UnzipEngine::item_number() const
{
    return d->item_number;
}
qint64 UnzipEngine::item_size() const
{
    return d->item_size;
}
int UnzipEngine::item_method() const
{
    return d->item_method;
}
int UnzipEngine::item_path_flag() const
{
    return d->item_path_flag;
}
QString UnzipEngine::item_date() const
{
    return d->item_date_text();
}
QString UnzipEngine::item_name() const
{
    return d->item_name;
}
int UnzipEngine::action() const
{
    return d->action;
}
int UnzipEngine::item_flags() const
{
    return d->item_flags;
}
qint64 UnzipEngine::recovered_count() const
{
    return d->recovered_count;
}
QStringList UnzipEngine::damage() const
{
    return d->damage_found;
}
QString UnzipEngine::name_charset() const
{
    return QString::fromLatin1(d->name_charset);
}
// Writing the value already set changes nothing. A different one drops the open archive, and a
// listing in progress ends with it: action 4 then reports the end until action 3 starts a new one.
void UnzipEngine::set_name_charset(const QString& charset)
{
    const QByteArray latin = charset.toLatin1();
    if (latin != d->name_charset) {
        d->name_charset = latin;
        d->forget_archive(); // its names were read in the other character set
        d->listing.clear();
        d->archive_checked = false;
    }
}
// Also "" while no archive is open, for instance right after name_charset was changed and before
// the next action.
QString UnzipEngine::names_read_as() const
{
    return d->archive ? QString::fromLatin1(d->archive->names_charset()) : QString();
}
// Cleared at the start of each extract action, so it does not carry over from an earlier entry.
// Loading and testing leave it as it is.
QString UnzipEngine::written_file() const
{
    return d->written_file;
}

// The action number is stored first, so event handlers can read which action is running.
// error_code is assigned after perform returns; a handler that reads it during the action still
// sees the previous result.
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
