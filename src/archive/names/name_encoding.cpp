// The character set of an archive's names stored without the UTF-8 flag, judged from the names.
#include "archive/names/name_encoding.h"

#include "archive/names/code_page.h"
#include "archive/names/entry_name.h"

#include <QList>
#include <QStringDecoder>

#include <uchardet/uchardet.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

namespace brindle::archive::name_encoding {

namespace {

    constexpr NamePage pages[] = {
        { "UTF-8", "Unicode (UTF-8)" },
        { "CP437", "English (DOS, CP437)" },
        { "CP850", "Western European (DOS, CP850)" },
        { "CP1252", "Western European (CP1252)" },
        { "ISO-8859-1", "Western European (ISO-8859-1)" },
        { "CP852", "Central European (DOS, CP852)" },
        { "CP1250", "Central European (CP1250)" },
        { "ISO-8859-2", "Central European (ISO-8859-2)" },
        { "CP866", "Cyrillic (DOS, CP866)" },
        { "CP1251", "Cyrillic (CP1251)" },
        { "KOI8-R", "Cyrillic (KOI8-R)" },
        { "ISO-8859-5", "Cyrillic (ISO-8859-5)" },
        { "CP932", "Japanese (Shift-JIS)" },
        { "EUC-JP", "Japanese (EUC-JP)" },
        { "CP936", "Chinese Simplified (GBK)" },
        { "CP950", "Chinese Traditional (Big5)" },
        { "CP949", "Korean (CP949)" },
    };

    // A page the guess weighs: its iconv name, the names libuchardet gives it, and which hosts
    // write it. DOS, Windows and OS/2 hosts write their OEM page (oem) or a Windows page; other
    // hosts may write any of them, and the Unix pages besides.
    struct Candidate
    {
        const char* charset;
        std::string_view detector_names; // space-separated
        bool dos_hosts;
        bool oem;
    };

    // In order of preference between pages that read the names equally well.
    constexpr Candidate candidates[] = {
        { "CP437", "", true, true },
        { "CP850", "", true, true },
        { "CP866", "IBM866", true, true },
        { "CP932", "SHIFT_JIS", true, true },
        { "CP936", "GB18030", true, true },
        { "CP949", "UHC EUC-KR", true, true },
        { "CP950", "BIG5", true, true },
        { "CP852", "IBM852", true, true },
        { "CP1252", "WINDOWS-1252", true, false },
        { "CP1251", "WINDOWS-1251", true, false },
        { "CP1250", "WINDOWS-1250", true, false },
        { "KOI8-R", "KOI8-R", false, false },
        { "ISO-8859-1", "ISO-8859-1 ISO-8859-15", false, false },
        { "ISO-8859-2", "ISO-8859-2", false, false },
        { "ISO-8859-5", "ISO-8859-5", false, false },
        { "EUC-JP", "EUC-JP", false, false },
    };

    // The guess looks at this many texts at most; the page it settles on is then checked
    // against every text.
    constexpr std::size_t sample_texts = 4096;
    // What agreeing with libuchardet, and being the host's usual page, is worth per byte past ASCII.
    constexpr double detector_weight = 0.5;
    constexpr double host_weight = 0.25;

    bool is_ascii(const QByteArray& bytes)
    {
        return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    }

    qsizetype wide_bytes(const QByteArray& bytes)
    {
        return std::count_if(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    }

    bool is_utf8(const QByteArray& bytes)
    {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8.decode(bytes); // decodes only once made a QString
        return !utf8.hasError();
    }

    bool names_charset(std::string_view names, std::string_view charset)
    {
        while (!names.empty()) {
            const std::size_t end = std::min(names.find(' '), names.size());
            if (names.substr(0, end) == charset) {
                return true;
            }
            names.remove_prefix(std::min(end + 1, names.size()));
        }
        return false;
    }

    struct DetectorDeleter
    {
        void operator()(uchardet* detector) const { uchardet_delete(detector); }
    };

    // libuchardet's reading of the texts together, one per line; "" when it has none.
    QByteArray detector_guess(const std::vector<const StoredText*>& texts)
    {
        const std::unique_ptr<uchardet, DetectorDeleter> detector(uchardet_new());
        if (!detector) {
            return {};
        }
        for (const StoredText* text : texts) {
            if (uchardet_handle_data(detector.get(), text->bytes.constData(), std::size_t(text->bytes.size())) != 0
                || uchardet_handle_data(detector.get(), "\n", 1) != 0) {
                return {};
            }
        }
        uchardet_data_end(detector.get());
        const char* charset = uchardet_get_charset(detector.get());
        return charset == nullptr ? QByteArray() : QByteArray(charset);
    }

    bool in(std::u32string_view set, char32_t c)
    {
        return set.find(c) != std::u32string_view::npos;
    }

    // How likely a person put this letter (past ASCII) in a file name; the decodings of the
    // wrong page show rare letters, letters of no language, and stray symbols.
    double letter_score(char32_t c)
    {
        const char32_t lower = QChar::toLower(c);
        if (c >= 0xFF61 && c <= 0xFF9F) {
            return -1; // half-width katakana: what Chinese bytes look like read as Shift-JIS
        }
        switch (QChar::script(c)) {
        case QChar::Script_Latin:
            if (in(U"àáâãäåçèéêëìíîïñòóôõöøùúûüýÿßæœ", lower)) {
                return 1.5;
            }
            if (in(U"ªº", c)) {
                return -3; // ordinal indicators, letters only to Unicode
            }
            return c < 0x180 ? 1 : -2;
        case QChar::Script_Cyrillic:
            if (in(U"оеаинтсрвлкмдпуяыьгзб", lower)) {
                return 1.5;
            }
            if (in(U"ъщэфцжшюйхё", lower)) {
                return 0.5;
            }
            return (lower >= 0x430 && lower <= 0x44F) || in(U"іїєґў", lower) ? 1 : -1;
        case QChar::Script_Greek:
        case QChar::Script_Hebrew:
        case QChar::Script_Arabic:
            return 0;
        case QChar::Script_Common:
        case QChar::Script_Inherited:
            return -2; // µ and the like
        default:
            return 1; // Han, kana, Hangul and the rest
        }
    }

    bool is_letter(char32_t c)
    {
        return QChar::isLetter(c) || QChar::isMark(c);
    }

    // A run of letters whose scripts or cases do not go together: Latin beside Cyrillic or
    // Greek in one word, or a capital after a small letter.
    double word_score(std::u32string_view word)
    {
        constexpr QChar::Script alphabets[] = { QChar::Script_Latin, QChar::Script_Cyrillic, QChar::Script_Greek,
                                                QChar::Script_Hebrew, QChar::Script_Arabic };
        int scripts = 0;
        for (const QChar::Script script : alphabets) {
            scripts += std::any_of(word.begin(), word.end(), [&](char32_t c) { return QChar::script(c) == script; });
        }
        double score = scripts > 1 ? -4.0 * (scripts - 1) : 0;
        for (std::size_t i = 1; i < word.size(); ++i) {
            if (QChar::isLower(word[i - 1]) && QChar::isUpper(word[i])) {
                score -= 2;
            }
        }
        return score;
    }

    // How much the text reads as words; nullopt when it holds anything that is not printable.
    std::optional<double> text_score(const QString& text)
    {
        const QList<uint> code_points = text.toUcs4();
        double score = 0;
        std::u32string word;
        for (const uint u : code_points) {
            const auto c = char32_t(u);
            if (c >= 0x80) {
                switch (QChar::category(c)) {
                case QChar::Other_Control:
                case QChar::Other_Format:
                case QChar::Other_Surrogate:
                case QChar::Other_PrivateUse:
                case QChar::Other_NotAssigned:
                    return std::nullopt;
                default:
                    break;
                }
            }
            if (is_letter(c)) {
                word += c;
                if (c >= 0x80) {
                    score += QChar::isMark(c) ? 0 : letter_score(c);
                }
                continue;
            }
            score += word_score(word);
            word.clear();
            if (c >= 0x80) {
                score += in(U"€–—‘’“”«»№", c) ? -0.5 : -3;
            }
        }
        return score + word_score(word);
    }

    // The candidate's score over the texts; nullopt when it cannot read one of them.
    std::optional<double> page_score(const Candidate& candidate, const std::vector<const StoredText*>& texts,
                                     const QByteArray& detected)
    {
        CodePage page(candidate.charset);
        if (!page.valid()) {
            return std::nullopt;
        }
        const bool agreed = !detected.isEmpty() && names_charset(candidate.detector_names, detected.toStdString());
        double total = 0;
        for (const StoredText* text : texts) {
            const std::optional<QString> decoded = page.decode(text->bytes);
            const std::optional<double> score = decoded ? text_score(*decoded) : std::nullopt;
            if (!score) {
                return std::nullopt;
            }
            const auto wide = double(wide_bytes(text->bytes));
            const bool usual
                = candidate.oem && text->host_system >= 0 && entry_name::host_uses_backslash(text->host_system);
            total += *score + (agreed ? detector_weight * wide : 0) + (usual ? host_weight * wide : 0);
        }
        return total;
    }

    bool reads_all(const char* charset, const std::vector<const StoredText*>& texts)
    {
        CodePage page(charset);
        return std::all_of(texts.begin(), texts.end(), [&](const StoredText* text) {
            const std::optional<QString> decoded = page.decode(text->bytes);
            return decoded && text_score(*decoded).has_value();
        });
    }

} // namespace

std::span<const NamePage> known_pages()
{
    return pages;
}

QString page_label(const QByteArray& charset)
{
    for (const NamePage& page : pages) {
        if (charset.compare(page.charset, Qt::CaseInsensitive) == 0) {
            return QString::fromLatin1(page.label);
        }
    }
    return QString::fromLatin1(charset);
}

QByteArray guess(const std::vector<StoredText>& texts)
{
    std::vector<const StoredText*> wide;
    for (const StoredText& text : texts) {
        if (!is_ascii(text.bytes)) {
            wide.push_back(&text);
        }
    }
    if (wide.empty()) {
        return {};
    }
    if (std::all_of(wide.begin(), wide.end(), [](const StoredText* text) { return is_utf8(text->bytes); })) {
        return QByteArrayLiteral("UTF-8");
    }
    // Pages only Unix hosts write are weighed when some name comes from another host than DOS,
    // Windows or OS/2, or when only the comment, which has no host, needs reading.
    const bool other_hosts
        = std::any_of(wide.begin(), wide.end(),
                      [](const StoredText* text) {
                          return text->host_system >= 0 && !entry_name::host_uses_backslash(text->host_system);
                      })
        || std::none_of(wide.begin(), wide.end(), [](const StoredText* text) { return text->host_system >= 0; });
    const std::vector<const StoredText*> sample(wide.begin(),
                                                wide.begin() + std::ptrdiff_t(std::min(wide.size(), sample_texts)));
    const QByteArray detected = detector_guess(sample);

    struct Scored
    {
        const Candidate* candidate;
        double score;
    };
    std::vector<Scored> scored;
    for (const Candidate& candidate : candidates) {
        if (!candidate.dos_hosts && !other_hosts) {
            continue;
        }
        // Only a page that reads as words beats CP437, the format's default.
        if (const std::optional<double> score = page_score(candidate, sample, detected); score && *score > 0) {
            scored.push_back({ &candidate, *score });
        }
    }
    std::stable_sort(scored.begin(), scored.end(), [](const Scored& a, const Scored& b) { return a.score > b.score; });
    for (const Scored& s : scored) {
        if (sample.size() == wide.size() || reads_all(s.candidate->charset, wide)) {
            return s.candidate->charset;
        }
    }
    return QByteArrayLiteral("CP437");
}

} // namespace brindle::archive::name_encoding
