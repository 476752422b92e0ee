// libFuzzer entry: reads the input as an archive's stored names, one per line, and judges their
// code page, then reads every name in it. Any crash, sanitizer report or hang is a finding, and
// so is a page judged that cannot read every name.
#include "archive/names/code_page.h"
#include "archive/names/name_encoding.h"

#include <QList>

#include <cstddef>
#include <cstdint>

namespace name_encoding = brindle::archive::name_encoding;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte picks the host the names come from: DOS, Unix, NTFS, or none (a comment).
    constexpr int hosts[] = { 0, 3, 10, -1 };
    const int host = hosts[data[0] % 4];
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    std::vector<name_encoding::StoredText> texts;
    for (const QByteArray& line : bytes.split('\n')) {
        texts.push_back({ line, host });
    }
    const QByteArray charset = name_encoding::guess(texts);
    if (charset.isEmpty() || charset == "CP437" || charset == "UTF-8") {
        return 0; // ASCII, the default page, or valid UTF-8: read without iconv
    }
    CodePage page(charset);
    for (const name_encoding::StoredText& text : texts) {
        if (!page.decode(text.bytes)) {
            __builtin_trap();
        }
    }
    return 0;
}
