// Builds small ZIP archives for tests with libzip, so fixtures are made by the test itself.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

namespace brindle::test {

class ZipMaker
{
public:
    enum class Method { Stored, Deflated, Bzip2 };
    enum class Encryption { None, ZipCrypto, Aes128, Aes192, Aes256 };

    struct Entry
    {
        QString name{};
        QByteArray data{};
        Method method = Method::Deflated;
        Encryption encryption = Encryption::None;
        QByteArray password{};
        bool directory = false;
        bool symlink = false; // data is the link target
        quint32 unix_mode = 0; // 0: default for the kind
        QDateTime mtime{}; // invalid: libzip's default (now)
    };

    ZipMaker& file(const QString& name, const QByteArray& data, Method method = Method::Deflated);
    ZipMaker& encrypted(const QString& name, const QByteArray& data, const QByteArray& password,
                        Encryption encryption = Encryption::ZipCrypto, Method method = Method::Deflated);
    ZipMaker& dir(const QString& name);
    ZipMaker& symlink(const QString& name, const QByteArray& target);
    ZipMaker& add(const Entry& entry);

    // Writes the archive; false (with a test failure message) when libzip refused.
    bool write(const QString& path) const;

private:
    std::vector<Entry> m_entries;
};

} // namespace brindle::test
