// SafePath: an entry name turned into folder and file names that stay inside the destination.
#include "archive/disk/safe_path.h"

namespace engine_error = brindle::archive::engine_error;

SafePath SafePath::from_entry_name(const QString& name, bool is_directory, bool junk_folders)
{
    using namespace engine_error;
    SafePath path;
    // Control characters stay out of names on disk: a newline, carriage return or escape in a
    // file name fakes or recolours lines wherever the name is shown later.
    QString cleaned = name;
    for (QChar& c : cleaned) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            c = QLatin1Char('_');
            path.renamed = true;
        }
    }
    QStringView rest(cleaned);
    // A drive prefix ("C:") and leading slashes would make the name absolute elsewhere.
    if (rest.size() >= 2 && rest[1] == QLatin1Char(':') && rest[0].isLetter() && rest[0].unicode() < 0x80) {
        rest = rest.mid(2);
        path.renamed = true;
    }
    while (rest.startsWith(QLatin1Char('/'))) {
        rest = rest.mid(1);
        path.renamed = true;
    }
    QStringList parts;
    for (const QStringView part : rest.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".")) {
            continue;
        }
        if (part == QLatin1String("..")) {
            if (parts.isEmpty()) {
                path.error = unsafe_path;
                return path;
            }
            parts.removeLast();
            continue;
        }
        parts << part.toString();
    }
    if (is_directory) {
        path.folders = junk_folders ? QStringList() : parts;
        return path;
    }
    if (parts.isEmpty()) {
        path.error = unusable_name;
        return path;
    }
    path.leaf = parts.takeLast();
    if (!junk_folders) {
        path.folders = parts;
    }
    return path;
}

QString SafePath::relative() const
{
    QString text = folders.join(QLatin1Char('/'));
    if (!leaf.isEmpty()) {
        if (!text.isEmpty()) {
            text += QLatin1Char('/');
        }
        text += leaf;
    }
    return text;
}
