// Protection of the remembered archive password with libsodium's XChaCha20-Poly1305.
#include "app/password_protection.h"

#include "app/file_descriptor.h"
#include "app/user_folders.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <sodium.h>

#include <array>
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

std::optional<Key> create_key(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray native = QFile::encodeName(path);
    FileDescriptor fd(::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd) {
        return std::nullopt;
    }
    Key key{};
    randombytes_buf(key.data(), key.size());
    const bool ok = write_all(fd.get(), key.data(), key_size) && ::fsync(fd.get()) == 0;
    fd.reset();
    if (!ok) {
        ::unlink(native.constData());
        sodium_memzero(key.data(), key.size());
        return std::nullopt;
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
        key = read_key(path); // an unusable key file is never replaced behind the user's back
    } else {
        key = create_key(path);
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
