// Where an archive starts inside its file and which bytes each entry's local record covers.
#pragma once

#include <QtGlobal>

#include <vector>

// libzip finds and parses the central directory; this reads only the few fields it does not
// hand out: the archive's start when data was put in front of it without adjusting the offsets
// (self-extractor stubs, padding), and the file range of each entry, to refuse entries whose data
// overlap (the overlapping-entry zip bomb).
class ArchiveLayout
{
public:
    struct Range
    {
        quint64 begin = 0; // local header, as a file position
        quint64 end = 0; // just past the header's fixed part, the name and the compressed data
        quint64 compressed_size = 0;
    };

    // Reads the end records and, with with_ranges, the central directory of the file open as fd.
    static ArchiveLayout read(int fd, bool with_ranges);

    bool found() const { return m_found; }
    // Bytes before the archive that its own offsets do not count.
    quint64 prefix() const { return m_prefix; }
    // One range per central directory record, in directory order; empty when unreadable.
    const std::vector<Range>& ranges() const { return m_ranges; }

    // For each entry, whether its range overlaps another entry's.
    static std::vector<bool> overlapping(const std::vector<Range>& ranges);

private:
    bool locate(int fd);
    bool accept_end_record(const uchar* bytes, qint64 at, quint64 tail_start);
    void read_ranges(int fd);

    bool m_found = false;
    quint64 m_file_size = 0;
    quint64 m_prefix = 0;
    quint64 m_directory_offset = 0; // as the archive states it
    quint64 m_directory_size = 0;
    quint64 m_entry_count = 0;
    std::vector<Range> m_ranges;
};
