// UnzipEngine::Impl: the engine's state behind its properties, and the actions themselves.
#pragma once

#include "archive/archive.h"
#include "archive/destination.h"
#include "archive/engine_error.h"
#include "archive/extraction.h"
#include "archive/extraction_prompts.h"
#include "archive/facade/unzip_engine.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

// The typed extraction behind the numbered surface: its prompts become the engine's events.
struct UnzipEngine::Impl final : ExtractionPrompts
{
    explicit Impl(UnzipEngine* owner)
        : q(owner)
        , extraction(*this)
    {
    }

    UnzipEngine* q;

    // Properties.
    QString zip_file;
    QString file_spec;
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
    // The loaded entry's date is made into text only when it is read: a run loads every entry and
    // never asks for its date. item_mtime >= 0 marks a date not yet made into item_date.
    mutable QString item_date;
    mutable qint64 item_mtime = -1;
    const QString& item_date_text() const;
    QString item_name;
    int action = 0;
    int item_flags = 0;
    qint64 recovered_count = -1;
    QStringList damage_found; // see damage_number
    QByteArray name_charset; // "" judges it from the names
    QHash<int, QVariant> other_properties;
    QString written_file; // what the last extract action wrote

    // The open archive, kept across actions while zip_file names the same unchanged file. That is
    // checked (one stat) by the first action after zip_file or destination is written and by
    // every count or listing start, not by every action: 32,767 entries would mean as many stats.
    std::unique_ptr<Archive> archive;
    bool archive_checked = false;
    bool destination_checked = false;
    std::unique_ptr<Destination> destination_folder;
    std::vector<qint64> listing;
    size_t listing_position = 0;
    Extraction extraction;
    std::vector<qint64> expected_items; // see expect_items()
    bool expectation_given = false; // to the extraction, for the archive and destination open now

    // Lets the archive go; whatever was being written ahead from it stops first.
    void forget_archive();
    brindle::archive::engine_error::Code open_archive();
    brindle::archive::engine_error::Code open_destination();
    std::vector<qint64> matching_entries() const;
    // The options of an extract action, from the properties.
    Extraction::Options extract_options() const;
    void load_item(qint64 index);
    int perform(int code);

    int message(int kind, const QString& text, int value1 = 0);
    Overwrite overwrite(const QString& question) override;
    std::optional<QByteArray> password(const ArchiveEntry& entry, const QString& question, bool after_wrong) override;
    bool cancel_requested() override;
    void progress(const QString& entry_name, int percent) override;
    void error(const QString& text) override;
    void warning(const QString& text) override;
    // Gathered for the caller to tell once, not raised entry by entry.
    void damage(const QString& text) override;
};
