// UnzipEngine::Impl: the engine's state behind its properties, and the actions themselves.
#include "archive/facade/unzip_engine_impl.h"

#include "archive/name_pattern.h"

#include <QFile>

namespace engine_error = brindle::archive::engine_error;

// With no handler connected the reply stays 0 and the run goes on. Any other value stops it.
bool UnzipEngine::Impl::cancel_requested()
{
    qint32 value1 = 0;
    qint32 value2 = 0;
    qint32 reply = 0;
    Q_EMIT q->cancel_query_event(value1, value2, reply);
    return reply != 0;
}

// The reply is part of the event's signature but is not looked at; stopping goes through
// cancel_requested.
void UnzipEngine::Impl::progress(const QString& entry_text, int percent)
{
    qint32 reply = 0;
    Q_EMIT q->progress_event(entry_text, percent, reply);
}

// The reply starts at -1, which is none of the reply codes, so callers can tell an unanswered
// message from an answered one. The title a handler sets is not used here.
int UnzipEngine::Impl::message(int kind, const QString& text, int value1)
{
    QString title;
    qint32 reply = -1;
    Q_EMIT q->message_event(kind, value1, 0, 0, text, title, reply);
    return reply;
}

// Anything but the three replies named here, including no reply at all, counts as no, so a file is
// not replaced without an explicit answer.
ExtractionPrompts::Overwrite UnzipEngine::Impl::overwrite(const QString& question)
{
    switch (message(message_file_exists, question)) {
    case reply_yes:
        return Overwrite::yes;
    case reply_yes_to_all:
        return Overwrite::yes_to_all;
    case reply_cancel:
        return Overwrite::cancel;
    default:
        return Overwrite::no;
    }
}

// Only reply 6 means a password is there to try; "yes to all" (5) is refused like the rest.
std::optional<QByteArray> UnzipEngine::Impl::password(const ArchiveEntry&, const QString& question, bool after_wrong)
{
    if (message(message_password_needed, question, after_wrong ? 1 : 0) != reply_yes) {
        return std::nullopt;
    }
    // Read after the event has returned, because the handler writes decrypt_password while it
    // runs.
    return decrypt_password.toUtf8();
}

void UnzipEngine::Impl::error(const QString& text)
{
    message(message_error, text);
}

void UnzipEngine::Impl::warning(const QString& text)
{
    message(message_warning, text);
}

void UnzipEngine::Impl::damage(const QString& text)
{
    // Enough to tell the user; an archive damaged in every entry need not be listed whole.
    constexpr qsizetype most_kept = 1000;
    // Each text is kept once. The size is tested first, so the linear search ends with the limit
    // too.
    if (damage_found.size() < most_kept && !damage_found.contains(text)) {
        damage_found.append(text);
    }
}

// expected_items is kept, so the next extract action can hand the list over again for the archive
// open then.
void UnzipEngine::Impl::forget_archive()
{
    extraction.expect({});
    expectation_given = false;
    archive.reset();
}

// Every action that needs the archive comes through here. It returns at once when the archive is
// already checked, asks is_current when it is not, and opens afresh when that fails.
engine_error::Code UnzipEngine::Impl::open_archive()
{
    if (zip_file.isEmpty()) {
        forget_archive();
        recovered_count = -1;
        damage_found.clear();
        return engine_error::no_archive_named;
    }
    if (archive && (archive_checked || archive->is_current(zip_file))) {
        archive_checked = true;
        return engine_error::ok;
    }
    // The listing holds entry indexes of the old archive, which mean nothing in the new one.
    listing.clear();
    forget_archive();
    engine_error::Made<Archive> opened = Archive::open(QFile::encodeName(zip_file), { name_charset, name_charset });
    archive = opened.take();
    archive_checked = opened.code() == engine_error::ok;
    // An entry that is cut short is not counted as recovered: 12 entries with the last data cut
    // off give 11, without the cut 12. An archive that is not recovered, or not open, gives -1.
    recovered_count = archive && archive->recovered() ? archive->count() - (archive->cut_short() ? 1 : 0) : -1;
    damage_found = archive ? archive->damage() : QStringList();
    return opened.code();
}

engine_error::Code UnzipEngine::Impl::open_destination()
{
    // Kept while the destination names the same folder; a folder removed and made again since
    // is opened afresh.
    if (destination_folder && destination_checked) {
        return engine_error::ok;
    }
    if (destination_folder && destination_folder->is_same_folder(destination)) {
        destination_checked = true;
        return engine_error::ok;
    }
    destination_folder.reset();
    // The expectation was given for the old folder, so the next extract action has to give it
    // again.
    expectation_given = false;
    engine_error::Made<Destination> opened = Destination::open(destination);
    destination_folder = opened.take();
    destination_checked = opened.code() == engine_error::ok;
    return opened.code();
}

// Returns entry indexes in archive order, and an empty list when no archive is open.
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

Extraction::Options UnzipEngine::Impl::extract_options() const
{
    Extraction::Options options;
    options.overwrite = overwrite_flag;
    options.junk_folders = no_directory_names_flag;
    return options;
}

// The archive must be open and the index within its count; callers check both.
void UnzipEngine::Impl::load_item(qint64 index)
{
    const ArchiveEntry& e = archive->entry(index);
    item_number = index;
    item_size = qint64(e.size);
    item_method = int(e.method);
    item_name = e.name;
    item_path_flag = e.name.contains(QLatin1Char('/')) ? 1 : 0;
    // Clearing the text keeps the previous entry's date from showing when this one has none.
    item_date.clear();
    item_mtime = e.mtime < 0 ? -1 : e.mtime;
    // The bits add up: an encrypted symbolic link gives 1 + 4 = 5.
    item_flags = (e.is_encrypted() ? 1 : 0) | (e.is_directory ? 2 : 0) | (e.is_symlink ? 4 : 0);
}

// Converts at most once per loaded entry: setting item_mtime to -1 marks the text as ready.
const QString& UnzipEngine::Impl::item_date_text() const
{
    if (item_mtime >= 0) {
        item_date = brindle::archive::mtime_text(item_mtime);
        item_mtime = -1;
    }
    return item_date;
}

// The returned code becomes error_code in set_action.
int UnzipEngine::Impl::perform(int code)
{
    using namespace engine_error;
    switch (code) {
    case action_none:
        return ok;
    case action_count: {
        // Forces a fresh look at the file, which may have changed on disk since the last action.
        archive_checked = false;
        const Code opened = open_archive();
        item_count = opened == ok ? qint64(matching_entries().size()) : 0;
        return opened;
    }
    case action_list: {
        archive_checked = false;
        const Code opened = open_archive();
        listing = opened == ok ? matching_entries() : std::vector<qint64>();
        listing_position = 0;
        item_count = qint64(listing.size());
        return opened;
    }
    case action_list_next: {
        if (const Code opened = open_archive(); opened != ok) {
            return opened;
        }
        // With two matches, the third action 4 ends here and the item properties still show the
        // second entry. A listing emptied by a reopened archive ends here as well.
        if (listing_position >= listing.size()) {
            return result_number::end_of_listing;
        }
        load_item(listing[listing_position++]);
        return ok;
    }
    case action_load:
    case action_extract:
    case action_test: {
        if (code == action_extract) {
            // Comes before the checks below, so an action that fails early also leaves "".
            written_file.clear();
        }
        if (const Code opened = open_archive(); opened != ok) {
            return opened;
        }
        // item_index counts entries of the whole archive, not positions in the filtered listing.
        // Its initial -1 ends here.
        if (item_index < 0 || item_index >= archive->count()) {
            return entry_not_found;
        }
        load_item(item_index);
        if (code == action_load) {
            return ok;
        }
        extraction.set_password(decrypt_password.toUtf8());
        // Testing returns before the destination is opened, so it works without one.
        if (code == action_test) {
            return extraction.test(*archive, item_index).code();
        }
        if (const Code opened = open_destination(); opened != ok) {
            return opened;
        }
        // Has to follow both opens, since either may reset expectation_given. After that the list
        // is given once, not again for each entry.
        if (!expectation_given && !expected_items.empty()) {
            extraction.expect(expected_items);
            expectation_given = true;
        }
        const Outcome extracted = extraction.extract(*archive, item_index, *destination_folder, extract_options());
        written_file = extraction.written_path();
        return extracted.code();
    }
    default:
        return unknown_action;
    }
}
