// Builds small ZIP archives for tests with libzip.
#include "common/zip_maker.h"

#include <QFile>
#include <QTest>

#include <zip.h>

#include <sys/stat.h>

namespace brindle::test {

// Collects entries through chained calls and has libzip turn them into an archive in write(). The
// entries stay in m_entries, so write() can be called again for another path. libzip reads their
// bytes only when the archive is closed, so the list must not change before then.
ZipMaker& ZipMaker::file(const QString& name, const QByteArray& data, Method method)
{
    Entry e;
    e.name = name;
    e.data = data;
    e.method = method;
    return add(e);
}

ZipMaker& ZipMaker::encrypted(const QString& name, const QByteArray& data, const QByteArray& password,
                              Encryption encryption, Method method)
{
    Entry e;
    e.name = name;
    e.data = data;
    e.method = method;
    e.encryption = encryption;
    e.password = password;
    return add(e);
}

ZipMaker& ZipMaker::dir(const QString& name)
{
    Entry e;
    e.name = name;
    e.directory = true;
    return add(e);
}

ZipMaker& ZipMaker::symlink(const QString& name, const QByteArray& target)
{
    Entry e;
    e.name = name;
    e.data = target;
    e.symlink = true;
    // Stored keeps the target readable as plain bytes in the archive.
    e.method = Method::Stored;
    return add(e);
}

ZipMaker& ZipMaker::add(const Entry& entry)
{
    m_entries.push_back(entry);
    return *this;
}

bool ZipMaker::write(const QString& path) const
{
    // ZIP_EXCL refuses an existing file, so an old archive has to go first.
    QFile::remove(path);
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    if (archive == nullptr) {
        qWarning("zip_open failed: %d", error);
        return false;
    }
    bool ok = true;
    for (const Entry& e : m_entries) {
        const QByteArray name = e.name.toUtf8();
        zip_int64_t index = -1;
        if (e.directory) {
            index = zip_dir_add(archive, name.constData(), ZIP_FL_ENC_UTF_8);
        } else {
            // libzip keeps the pointer until zip_close: point it at the Entry's own bytes.
            zip_source_t* source = zip_source_buffer(archive, e.data.constData(), zip_uint64_t(e.data.size()), 0);
            index = zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
            if (index < 0) {
                // A successful add hands the source to the archive; after a failed one it is still
                // ours to free.
                zip_source_free(source);
            }
        }
        if (index < 0) {
            qWarning("adding %s failed: %s", name.constData(), zip_strerror(archive));
            ok = false;
            break;
        }
        if (!e.directory) {
            const zip_int32_t method = e.method == Method::Stored ? ZIP_CM_STORE
                : e.method == Method::Bzip2                       ? ZIP_CM_BZIP2
                                                                  : ZIP_CM_DEFLATE;
            // Level 0 means the method's default level, not "no compression".
            zip_set_file_compression(archive, zip_uint64_t(index), method, 0);
        }
        if (e.encryption != Encryption::None) {
            const zip_uint16_t em = e.encryption == Encryption::ZipCrypto ? ZIP_EM_TRAD_PKWARE
                : e.encryption == Encryption::Aes128                      ? ZIP_EM_AES_128
                : e.encryption == Encryption::Aes192                      ? ZIP_EM_AES_192
                                                                          : ZIP_EM_AES_256;
            // Some libzip builds lack an encryption method, so a refusal ends the whole write
            // instead of leaving the entry unencrypted.
            if (zip_file_set_encryption(archive, zip_uint64_t(index), em, e.password.constData()) != 0) {
                qWarning("encryption not supported by this libzip: %s", zip_strerror(archive));
                ok = false;
                break;
            }
        }
        quint32 mode = e.unix_mode;
        // Zero stands for "not set", so a mode of 0000 cannot be asked for.
        if (mode == 0) {
            mode = e.symlink ? 0777 : e.directory ? 0755 : 0644;
        }
        // The type bits are added to a mode given by the test too, so it needs to hold only
        // permissions: 0644 on a plain file becomes 0100644, and the shift below puts it in the
        // upper 16 bits, where Unix hosts keep it.
        mode |= e.symlink ? S_IFLNK : e.directory ? S_IFDIR : S_IFREG;
        zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, zip_uint32_t(mode) << 16);
        if (e.mtime.isValid()) {
            zip_file_set_mtime(archive, zip_uint64_t(index), time_t(e.mtime.toSecsSinceEpoch()), 0);
        }
    }
    if (!ok) {
        // Drops the archive without writing, so a failed entry leaves no partial file at path.
        zip_discard(archive);
        return false;
    }
    if (zip_close(archive) != 0) {
        qWarning("zip_close failed: %s", zip_strerror(archive));
        // A failed zip_close leaves the archive open, so it must still be discarded to free it.
        zip_discard(archive);
        return false;
    }
    return true;
}

} // namespace brindle::test
