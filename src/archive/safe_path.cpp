// SafePath: an entry name turned into folder and file names that stay inside the destination.
#include "archive/safe_path.h"

namespace engine_error = brindle::archive::engine_error;

// Walks the name part by part and keeps the accepted parts as a stack, so a ".." can only take
// back a folder that the name itself entered. Look at error first: a refused name comes back
// early, with no folders or leaf filled in.
SafePath SafePath::from_entry_name(const QString& name, bool is_directory, bool junk_folders)
{
    using namespace engine_error;
    SafePath path;
    if (name.contains(QChar(0))) {
        path.error = unusable_name;
        return path;
    }
    QStringView rest(name);
    // A drive prefix ("C:") and leading slashes would make the name absolute elsewhere.
    if (rest.size() >= 2 && rest[1] == QLatin1Char(':') && rest[0].isLetter() && rest[0].unicode() < 0x80) {
        rest = rest.mid(2);
        path.renamed = true;
    }
    // Empty parts are skipped further down anyway; this loop is what records the change in
    // renamed.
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
            // "a/../b.txt" comes out as "b.txt", while "a/../../b.txt" finds parts empty at its
            // second ".." and is refused.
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
    // A file name such as "a/.." leaves nothing to call the file, whereas a directory may end up
    // with no folders.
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
