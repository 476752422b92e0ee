// UnzipEngine::Impl: the engine's state behind its properties, and the actions themselves.
#pragma once

#include "archive/destination_folder.h"
#include "archive/engine_error.h"
#include "archive/entry_extractor.h"
#include "archive/extraction_events.h"
#include "archive/open_archive.h"
#include "archive/unzip_engine.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <sys/types.h>

#include <memory>
#include <vector>

struct UnzipEngine::Impl final : ExtractionEvents
{
    explicit Impl(UnzipEngine* owner)
        : q(owner)
        , extractor(*this)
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
    QString item_date;
    QString item_name;
    int action = 0;
    int item_flags = 0;
    QHash<int, QVariant> other_properties;
    QString written_file; // what the last extract action wrote

    // The open archive, kept across actions while zip_file names the same unchanged file. That is
    // checked (one stat) by the first action after zip_file or destination is written and by
    // every count or listing start, not by every action: 32,767 entries would mean as many stats.
    std::unique_ptr<OpenArchive> archive;
    bool archive_checked = false;
    bool destination_checked = false;
    std::unique_ptr<DestinationFolder> destination_folder;
    dev_t destination_device = 0;
    ino_t destination_inode = 0;
    std::vector<qint64> listing;
    size_t listing_position = 0;
    EntryExtractor extractor;

    brindle::archive::engine_error::Code open_archive();
    brindle::archive::engine_error::Code open_destination();
    std::vector<qint64> matching_entries() const;
    void load_item(qint64 index);
    int perform(int code);

    bool cancel_requested() override;
    void progress(const QString& entry_text, int percent) override;
    int message(int kind, const QString& text) override;
};
