// CodePage: stored names in a named character set (CP866, ISO-8859-2, ...) turned into text.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Converts with the C library's iconv, which knows the character sets by their usual names. An
// unknown name makes an invalid CodePage, which converts nothing.
class CodePage
{
public:
    explicit CodePage(const QByteArray& charset);
    ~CodePage();
    CodePage(const CodePage&) = delete;
    CodePage& operator=(const CodePage&) = delete;

    bool valid() const;
    // The bytes as text; nullopt when they are not a valid sequence in this character set.
    std::optional<QString> decode(const QByteArray& bytes);

private:
    void* m_converter; // iconv_t, which is a pointer
};
