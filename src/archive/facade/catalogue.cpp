// Engine reset, catalogue read and selected-entry collection.
#include "archive/facade/catalogue.h"

#include "app/extract_request.h"
#include "archive/facade/unzip_engine.h"

#include <limits>
#include <utility>

namespace {

// The listing reset, property number and value, in the order they are written.
const std::pair<int, QVariant>* listing_reset(std::size_t& count)
{
    // Static storage keeps the returned pointer valid after the call. Where a row bears one of the
    // three numbers write_reset singles out, its value here is not used: the caller's flag is
    // written in its place.
    static const std::pair<int, QVariant> sequence[] = {
        { 34, 0 },         { 5, false },      { 19, false },    { 21, QString() }, { 20, true },  { 4, QString() },
        { 18, false },     { 24, 0 },         { 2, QString() }, { 8, false },      { 6, true },   { 22, false },
        { 7, true },       { 15, true },      { 13, true },     { 10, false },     { 11, false }, { 14, true },
        { 16, 0 },         { 17, QString() }, { 12, false },    { 3, -1 },         { 23, 0 },     { 9, false },
        { 33, 0 },         { 28, 0 },         { 29, 0 },        { 30, 0 },         { 27, 0 },     { 31, QString() },
        { 32, QString() }, { 25, 0 },         { 26, 0 },        { 1, QString() },  { 35, true },  { 37, QString() },
        { 43, 0 },         { 42, 0 },
    };
    count = std::size(sequence);
    return sequence;
}

// The listing reset with the three values that differ between a listing and an extraction run.
void write_reset(UnzipEngine& engine, bool extraction_marker, bool no_directory_names, bool overwrite)
{
    std::size_t count = 0;
    const auto* sequence = listing_reset(count);
    // One pass in table order, so each flag is written at its own place in the sequence rather
    // than after it.
    for (std::size_t i = 0; i < count; ++i) {
        const int number = sequence[i].first;
        switch (number) {
        case UnzipEngine::extraction_marker_number:
            engine.set_property_value(number, extraction_marker);
            break;
        case UnzipEngine::no_directory_names_flag_number:
            engine.set_property_value(number, no_directory_names);
            break;
        case UnzipEngine::overwrite_flag_number:
            engine.set_property_value(number, overwrite);
            break;
        default:
            engine.set_property_value(number, sequence[i].second);
            break;
        }
    }
}

} // namespace

namespace brindle::archive {

void reset_engine(UnzipEngine& engine)
{
    write_reset(engine, false, true, false);
}

void reset_engine_for_extraction(UnzipEngine& engine, bool use_directory_paths, bool overwrite_existing_files)
{
    // The engine's property says "no directory names", so the caller's wish is inverted: using
    // paths writes false.
    write_reset(engine, true, !use_directory_paths, overwrite_existing_files);
}

qsizetype catalogue_name_split(const QString& name, int item_path_flag)
{
    // For "docs/a.txt" the last slash is at 4, giving 5, where "a.txt" starts. Without a slash,
    // lastIndexOf gives -1 and the result is 0.
    return item_path_flag != 0 ? name.lastIndexOf(QLatin1Char('/')) + 1 : 0;
}

// Returns false at the first entry the engine cannot step to; rows then still holds the entries
// read before it, so callers must check the result.
bool read_catalogue(UnzipEngine& engine, const QString& zip_file, QList<CatalogueEntry>& rows)
{
    // Must come before the settings below, as it writes over the engine's properties.
    reset_engine(engine);
    engine.set_zip_file(zip_file);
    engine.set_file_spec(QStringLiteral("*.*"));
    engine.set_no_directory_names_flag(true);
    engine.set_action(UnzipEngine::action_list);
    // Every entry is read, also past 32,767: the count is not cut to 16 bits.
    const qint64 count = engine.item_count();
    rows.clear();
    if (count > 0) {
        // The cap of 16,777,216 limits only the memory reserved up front on the word of the
        // archive's count; append still grows the list past it.
        rows.reserve(qsizetype(qMin<qint64>(count, 1 << 24)));
    }
    // Entries of one archive mostly share their times: a text seen just before is not parsed again.
    QString last_date_text;
    QDateTime last_date;
    qint64 pass = 0;
    // The body runs once even when count is 0, so the engine's error code on that first step
    // decides the result.
    do {
        engine.set_action(UnzipEngine::action_list_next);
        if (engine.error_code() != 0) {
            return false;
        }
        CatalogueEntry entry;
        entry.name = engine.item_name();
        entry.split = catalogue_name_split(entry.name, engine.item_path_flag());
        entry.size = engine.item_size();
        const QString date_text = engine.item_date();
        // The first pass always parses, because last_date_text starts empty and would match an
        // empty text. For texts A, A, B, only the first and third are parsed.
        if (date_text != last_date_text || pass == 0) {
            last_date = QDateTime::fromString(date_text, Qt::ISODate);
            last_date_text = date_text;
        }
        entry.date = last_date;
        entry.method = engine.item_method();
        // Bit 0 of a ZIP entry's flags marks encryption: flags 9 give true, flags 8 give false.
        entry.encrypted = (engine.item_flags() & 1) != 0;
        entry.number = engine.item_number();
        rows.append(std::move(entry));
        ++pass;
    } while (pass < count);
    return true;
}

// Tries each number by loading its entry and keeps those that load, in the order given and with
// duplicates. The others are dropped without notice, so the request may end up shorter than the
// selection.
void build_selected_entries(UnzipEngine& engine, const QString& zip_file, const QStringList& selected_index_texts,
                            ExtractRequest& request)
{
    request.clear();
    engine.set_zip_file(zip_file);
    for (const QString& text : selected_index_texts) {
        bool ok = false;
        // Empty, non-numeric and over-long texts clear ok.
        const qint64 number = text.toLongLong(&ok);
        if (!ok) {
            continue;
        }
        engine.set_item_index(number);
        engine.set_action(UnzipEngine::action_load);
        // The range is checked before narrowing: 2147483648 would not fit in qint32, so it is left
        // out rather than turned into another number.
        if (engine.error_code() == 0 && number >= std::numeric_limits<qint32>::min()
            && number <= std::numeric_limits<qint32>::max()) {
            request.entry_numbers.append(qint32(number));
        }
    }
}

} // namespace brindle::archive
