// Protection of the remembered archive password with libsodium's XChaCha20-Poly1305.
#include "app/password_protection.h"

#include "app/file_descriptor.h"
#include "app/user_folders.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using brindle::app::read_all;
using brindle::app::write_all;

using brindle::app::xdg_data_home;

namespace {

constexpr std::size_t key_size = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
using Key = std::array<unsigned char, key_size>;

QString key_path()
{
    const QString data = xdg_data_home();
    return data.isEmpty() ? QString() : data + QStringLiteral("/brindle/memorybank.key");
}

bool sodium_ready()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Reads the key only when it is a regular file of ours, of exactly the key size, that no one
// else can read or write. The file is opened without following a symlink.
std::optional<Key> read_key(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    FileDescriptor fd(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
        return std::nullopt;
    }
    struct stat st
    {
    };
    Key key{};
    bool ok = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
        && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0 && st.st_size == static_cast<off_t>(key_size);
    if (ok) {
        ok = read_all(fd.get(), key.data(), key_size) == static_cast<ssize_t>(key_size);
    }
    fd.reset();
    if (!ok) {
        sodium_memzero(key.data(), key.size());
        return std::nullopt;
    }
    return key;
}

// A key file of ours that cannot be a key: a regular file (not a link) of another size, such as
// one cut short by a crash. Nothing can be read with it, so a fresh key may take its place.
bool is_broken_key_file(const QString& path)
{
    struct stat st
    {
    };
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
        && st.st_size != static_cast<off_t>(key_size);
}

// Makes a fresh key under a temporary name (mode 0600) and moves it into place in one step, so
// the key file is never seen half written. A missing key file is only created, never replaced:
// when another instance made one first, that key is used. `replace` puts the fresh key over a
// broken key file.
std::optional<Key> create_key(const QString& path, bool replace)
{
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray native = QFile::encodeName(path);
    QByteArray temporary = native + ".XXXXXX";
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC)); // mode 0600
    if (!fd) {
        return std::nullopt;
    }
    Key key{};
    randombytes_buf(key.data(), key.size());
    bool ok = ::fchmod(fd.get(), 0600) == 0 && write_all(fd.get(), key.data(), key_size) && ::fsync(fd.get()) == 0
        && fd.close() == 0;
    bool taken_by_another = false;
    if (ok && !replace) {
        ok = ::link(temporary.constData(), native.constData()) == 0;
        taken_by_another = !ok && errno == EEXIST;
        if (!ok && !taken_by_another) {
            // A file system without hard links: a rename, which cannot refuse an existing name.
            ok = ::rename(temporary.constData(), native.constData()) == 0;
        }
    } else if (ok) {
        ok = ::rename(temporary.constData(), native.constData()) == 0;
    }
    ::unlink(temporary.constData()); // gone after a rename already; the spare name after a link
    if (!ok) {
        sodium_memzero(key.data(), key.size());
        return taken_by_another ? read_key(path) : std::nullopt;
    }
    return key;
}

} // namespace

namespace brindle::app {

bool is_protected_form(const QString& stored)
{
    return stored.startsWith(QLatin1String(protected_prefix));
}

std::optional<QString> protect_password(const QString& password)
{
    if (!sodium_ready()) {
        return std::nullopt;
    }
    const QString path = key_path();
    if (path.isEmpty()) {
        return std::nullopt;
    }
    std::optional<Key> key;
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        // A key file that others may read, or that is no file of ours, is never replaced behind
        // the user's back; one of the wrong size holds no key and is.
        key = read_key(path);
        if (!key && is_broken_key_file(path)) {
            key = create_key(path, true);
        }
    } else {
        key = create_key(path, false);
    }
    if (!key) {
        return std::nullopt;
    }
    const QByteArray plain = password.toUtf8();
    QByteArray out(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + plain.size()
                       + crypto_aead_xchacha20poly1305_ietf_ABYTES,
                   Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    randombytes_buf(nonce, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    unsigned long long cipher_len = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(nonce + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &cipher_len,
                                               reinterpret_cast<const unsigned char*>(plain.constData()),
                                               static_cast<unsigned long long>(plain.size()), nullptr, 0, nullptr,
                                               nonce, key->data());
    sodium_memzero(key->data(), key->size());
    return QLatin1String(protected_prefix) + QString::fromLatin1(out.toBase64());
}

QString unprotect_password(const QString& stored)
{
    if (!is_protected_form(stored) || !sodium_ready()) {
        return {};
    }
    const QString path = key_path();
    if (path.isEmpty()) {
        return {};
    }
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(int(sizeof protected_prefix) - 1).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return {};
    }
    const QByteArray& blob = *decoded;
    const auto header = static_cast<qsizetype>(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    const auto tag = static_cast<qsizetype>(crypto_aead_xchacha20poly1305_ietf_ABYTES);
    if (blob.size() < header + tag) {
        return {};
    }
    std::optional<Key> key = read_key(path);
    if (!key) {
        return {};
    }
    QByteArray plain(blob.size() - header - tag, Qt::Uninitialized);
    unsigned long long plain_len = 0;
    const auto* nonce = reinterpret_cast<const unsigned char*>(blob.constData());
    const int rc = crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<unsigned char*>(plain.data()), &plain_len, nullptr, nonce + header,
        static_cast<unsigned long long>(blob.size() - header), nullptr, 0, nonce, key->data());
    sodium_memzero(key->data(), key->size());
    if (rc != 0) {
        return {};
    }
    plain.truncate(static_cast<qsizetype>(plain_len));
    QString result = QString::fromUtf8(plain);
    sodium_memzero(plain.data(), static_cast<std::size_t>(plain.size()));
    return result;
}

} // namespace brindle::app
