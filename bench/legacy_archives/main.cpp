// brindle-bench-legacy-archives: writes the archives bench/decoders.sh times for the methods no
// installed tool writes (Shrink, Reduce with factor 4, Implode with an 8 KiB window and a literal
// tree), each one entry holding the whole TEXT file, made by the tests' own writers.
//   brindle-bench-legacy-archives TEXT FOLDER     writes FOLDER/text-Shrink.zip, -Reduce, -Implode
#include "archive/codecs/implode_writer.h"
#include "archive/codecs/legacy_encoders.h"
#include "common/raw_zip.h"

#include <QFile>

#include <cstdio>

using brindle::test::RawZip;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TEXT FOLDER\n", argv[0]);
        return 2;
    }
    QFile input(QFile::decodeName(argv[1]));
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 1;
    }
    const QByteArray text = input.readAll();
    const QString folder = QFile::decodeName(argv[2]);
    constexpr quint16 implode_flags = 2 | 4; // 8 KiB window, literal tree
    const struct
    {
        const char* name;
        int method;
        quint16 flags;
        QByteArray (*write)(const QByteArray&);
    } methods[] = {
        { "Shrink", 1, 0, [](const QByteArray& data) { return brindle::test::shrink(data); } },
        { "Reduce", 5, 0, [](const QByteArray& data) { return brindle::test::reduce(data, 4); } },
        { "Implode", 6, implode_flags,
          [](const QByteArray& data) { return brindle::test::implode(data, implode_flags); } },
    };
    for (const auto& m : methods) {
        RawZip::Entry entry;
        entry.name = "text.txt";
        entry.data = m.write(text);
        entry.crc = brindle::test::crc32_of(text);
        entry.size = text.size();
        entry.method = m.method;
        entry.flags = m.flags;
        const QString path = folder + QStringLiteral("/text-") + QLatin1String(m.name) + QStringLiteral(".zip");
        if (!RawZip().add(entry).write(path)) {
            std::fprintf(stderr, "%s: cannot write\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
