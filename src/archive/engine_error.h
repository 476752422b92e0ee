// The engine's result codes, their texts, and the mapping from system errors.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

namespace brindle::archive::engine_error {

// Faults: why an archive could not be opened or an entry not read or written. Their numbers
// are the engine's result codes, which callers report and map to exit statuses.
enum Code : int {
    ok = 0,
    archive_not_found = 1,
    not_a_zip = 2,
    read_error = 3,
    multi_volume = 4,
    overlapping_entries = 5,
    entry_not_found = 6,
    unsupported_method = 8,
    unsupported_shrink = 9,
    unsupported_reduce = 10,
    unsupported_implode = 11,
    unsupported_tokenize = 12,
    unsupported_deflate64 = 13,
    unsupported_dcl_implode = 14,
    unsupported_ppmd = 15,
    unsupported_encryption = 16,
    crc_error = 17,
    data_error = 18,
    wrong_password = 19,
    cannot_create_folder = 20,
    cannot_create_file = 21,
    write_error = 22,
    disk_full = 23,
    unsafe_path = 24,
    unsafe_link = 25,
    unusable_name = 26,
    name_too_long = 27,
    out_of_memory = 28,
    no_archive_named = 29,
    no_destination = 30,
    permission_denied = 31,
    unknown_action = 32,
    folder_in_the_way = 33,
    damaged_entry = 34,
    archive_damaged = 35,
    too_many_open_files = 36,
    not_a_regular_file = 37,
    entry_cut_off = 38, // the file ends inside the entry's data: a download cut short
};

// The results that are no fault, numbered beside the faults (one table of texts holds both).
namespace result_number {
    constexpr int end_of_listing = 7; // a listing went past its last entry
    constexpr int stopped = 48; // the user stopped the run
    constexpr int skipped = 49; // the entry was passed over: the user said no, or gave no password
} // namespace result_number

constexpr int table_size = 52;

// What became of one entry: done, passed over by the user's choice, the run stopped by the
// user, or a fault.
class Outcome
{
public:
    enum class Kind : quint8 { done, skipped, stopped, failed };

    // done for ok, else failed with the fault.
    constexpr Outcome(Code code)
        : m_kind(code == ok ? Kind::done : Kind::failed)
        , m_fault(code)
    {
    }
    static constexpr Outcome skipped() { return Outcome(Kind::skipped); }
    static constexpr Outcome stopped() { return Outcome(Kind::stopped); }

    constexpr Kind kind() const { return m_kind; }
    constexpr bool done() const { return m_kind == Kind::done; }
    constexpr bool failed() const { return m_kind == Kind::failed; }
    // The fault when failed; ok otherwise.
    constexpr Code fault() const { return m_fault; }
    // The result code callers report: 0, result_number::skipped or ::stopped, or the fault's.
    constexpr int code() const
    {
        switch (m_kind) {
        case Kind::skipped:
            return result_number::skipped;
        case Kind::stopped:
            return result_number::stopped;
        case Kind::done:
        case Kind::failed:
            break;
        }
        return m_fault;
    }
    constexpr bool operator==(const Outcome&) const = default;

private:
    constexpr explicit Outcome(Kind kind)
        : m_kind(kind)
    {
    }

    Kind m_kind;
    Code m_fault = ok;
};

// Texts for codes 0 to 51.
QStringList texts();
// The text for any code; "unknown error" plus the number outside the table.
QString text(int code);

// What a factory returns: the thing it made, or the code that says why it could not.
template <typename T> class Made
{
public:
    Made(std::unique_ptr<T> made)
        : m_made(std::move(made))
    {
    }
    Made(Code fault)
        : m_code(fault)
    {
    }

    explicit operator bool() const { return m_made != nullptr; }
    T* operator->() const { return m_made.get(); }
    T& operator*() const { return *m_made; }
    // ok when made; else the fault.
    Code code() const { return m_code; }
    std::unique_ptr<T> take() { return std::move(m_made); }

private:
    std::unique_ptr<T> m_made;
    Code m_code = ok;
};

} // namespace brindle::archive::engine_error
