// The engine's result codes, their texts, and the mapping from system errors.
#include "archive/engine_error.h"

namespace brindle::archive::engine_error {

// Fills every slot with a general text that carries its number, then replaces those of the codes
// named below. A code inside the table that has no line here therefore still gets a readable
// message. The codes themselves are the indexes, so the order of the assignments does not matter,
// but each code must be below table_size.
QStringList texts()
{
    QStringList t;
    t.reserve(table_size);
    // The slots must exist before the assignments: reserve() only sets memory aside, and indexing
    // does not lengthen the list.
    for (int code = 0; code < table_size; ++code) {
        t << QStringLiteral("Unexpected error (code %1)").arg(code);
    }
    t[ok] = QStringLiteral("No error");
    t[archive_not_found] = QStringLiteral("Archive not found");
    t[not_a_zip] = QStringLiteral("Not a ZIP archive, or the archive is damaged");
    t[read_error] = QStringLiteral("Read error or truncated archive");
    t[multi_volume] = QStringLiteral("Archive split over several volumes: not supported");
    t[overlapping_entries] = QStringLiteral("Entries overlap inside the archive (a zip bomb): refused");
    t[entry_not_found] = QStringLiteral("Entry not found in the archive");
    // The result_number values share this one table with the error codes, so they must not
    // coincide with any of them, or the later text would replace the earlier.
    t[result_number::end_of_listing] = QStringLiteral("No more entries to list");
    t[unsupported_method] = QStringLiteral("Unsupported compression method");
    t[unsupported_shrink] = QStringLiteral("Unsupported compression method: Shrink");
    t[unsupported_reduce] = QStringLiteral("Unsupported compression method: Reduce");
    t[unsupported_implode] = QStringLiteral("Unsupported compression method: Implode");
    t[unsupported_tokenize] = QStringLiteral("Unsupported compression method: Tokenize");
    t[unsupported_deflate64] = QStringLiteral("Unsupported compression method: Deflate64");
    t[unsupported_dcl_implode] = QStringLiteral("Unsupported compression method: PKWARE DCL Implode");
    t[unsupported_ppmd] = QStringLiteral("Unsupported compression method: PPMd");
    t[unsupported_encryption] = QStringLiteral("Unsupported encryption");
    t[crc_error] = QStringLiteral("CRC error (data damaged)");
    t[data_error] = QStringLiteral("Compressed data damaged");
    t[wrong_password] = QStringLiteral("Wrong password");
    t[cannot_create_folder] = QStringLiteral("Cannot create folder");
    t[cannot_create_file] = QStringLiteral("Cannot create file");
    t[write_error] = QStringLiteral("Write error");
    t[disk_full] = QStringLiteral("Disk full");
    t[unsafe_path] = QStringLiteral("Unsafe path refused (it leads outside the destination folder)");
    t[unsafe_link] = QStringLiteral("Unsafe link refused (it points outside the destination folder)");
    t[unusable_name] = QStringLiteral("Entry name is empty or cannot be used as a file name");
    t[name_too_long] = QStringLiteral("File name too long");
    t[out_of_memory] = QStringLiteral("Out of memory");
    t[no_archive_named] = QStringLiteral("No archive named");
    t[no_destination] = QStringLiteral("No destination folder given");
    t[permission_denied] = QStringLiteral("Permission denied");
    t[unknown_action] = QStringLiteral("Unknown action");
    t[folder_in_the_way] = QStringLiteral("A folder of the same name is in the way");
    t[damaged_entry] = QStringLiteral("Entry damaged (its local header is missing or wrong)");
    t[archive_damaged] = QStringLiteral("Archive damaged (its central directory is missing or unreadable)");
    t[too_many_open_files] = QStringLiteral("Too many open files");
    t[not_a_regular_file] = QStringLiteral("Not a regular file");
    t[entry_cut_off] = QStringLiteral("The archive ends inside this item: the file was cut short");
    t[result_number::stopped] = QStringLiteral("Stopped by the user");
    t[result_number::skipped] = QStringLiteral("Entry skipped");
    return t;
}

// Accepts any int, so a caller may pass a number without checking it first.
QString text(int code)
{
    // The last valid index is table_size - 1. A number outside the range gets a text of its own,
    // so -3 gives "unknown error -3", and the lookup below stays within the list.
    if (code < 0 || code >= table_size) {
        return QStringLiteral("unknown error ") + QString::number(code);
    }
    // Built once, on the first call with a code in range, and kept until the program ends. The
    // language makes this first initialization safe when several threads arrive together, and
    // afterwards the const list is only read.
    static const QStringList table = texts();
    return table.at(code);
}

} // namespace brindle::archive::engine_error
