// The character set of an archive's names stored without the UTF-8 flag, judged from the names.
#pragma once

#include <QByteArray>
#include <QString>

#include <span>
#include <vector>

namespace brindle::archive::name_encoding {

// One stored text of an archive to read: a name with the host system of the entry ("version
// made by" high byte), or the archive's comment with host -1, which belongs to no host.
struct StoredText
{
    QByteArray bytes;
    int host_system = -1;
};

// A character set the names can be read in: iconv's name for it and the name people know it by.
struct NamePage
{
    const char* charset;
    const char* label;
};

// The pages offered to the user, UTF-8 first: the DOS pages, their Windows neighbours, and the
// pages Unix systems wrote before UTF-8.
std::span<const NamePage> known_pages();
// The everyday name of a charset in known_pages(); the charset itself when it is none of them.
QString page_label(const QByteArray& charset);

// The character set the texts are read in, as iconv names it, judged from all of them together:
// "" when every text is ASCII (nothing to decide); "UTF-8" when every text is valid UTF-8; else
// the page libuchardet and the look of the decoded words agree on, among the pages the texts'
// hosts wrote, provided it reads every text as printable words; else "CP437", the ZIP format's
// own default.
QByteArray guess(const std::vector<StoredText>& texts);

} // namespace brindle::archive::name_encoding
