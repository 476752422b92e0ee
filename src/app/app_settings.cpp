// Loading and saving the options of AppState.
#include "app/app_settings.h"

#include "app/app_state.h"
#include "app/password_protection.h"
#include "app/product_info.h"
#include "app/settings_store.h"
#include "app/write_probe.h"
#include "app/zip_association.h"

#include <QCoreApplication>

#include <limits>

using brindle::app::app_state;
using brindle::app::is_protected_form;
using brindle::app::protect_password;
using brindle::app::read_flag;
using brindle::app::read_number;
using brindle::app::set_zip_association;
using brindle::app::unprotect_password;
using brindle::app::why_unwritable;
namespace product_info = brindle::app::product_info;

namespace {

const QString section = QStringLiteral("data");
// The desktop id this program last set as the default for .zip files.
const QString zip_default_key = QStringLiteral("zip_default_written");

bool flag_or(const SettingsStore& store, const QString& key, bool fallback)
{
    return read_flag(store.get(section, key, QString())).value_or(fallback);
}

// A small integer that must be one of [low, high]; anything else reads as the default.
int choice_or(const SettingsStore& store, const QString& key, int low, int high, int fallback)
{
    const auto value = read_number(store.get(section, key, QString()));
    if (!value || *value < low || *value > high) {
        return fallback;
    }
    return static_cast<int>(*value);
}

// One of the after-extraction choices from low to high (stored as their numbers); anything else
// reads as the default.
AfterExtraction after_choice_or(const SettingsStore& store, const QString& key, AfterExtraction low,
                                AfterExtraction fallback)
{
    const int number = choice_or(store, key, static_cast<int>(low), static_cast<int>(AfterExtraction::nothing),
                                 static_cast<int>(fallback));
    return static_cast<AfterExtraction>(number);
}

QString after_choice_text(AfterExtraction choice)
{
    return QString::number(static_cast<int>(choice));
}

// The mode to open, kept as read; -1 when it is no number, so start-up opens nothing.
int form_style_of(const QString& text)
{
    const auto value = read_number(text);
    if (!value) {
        return -1;
    }
    if (*value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max()) {
        return -1;
    }
    return static_cast<int>(*value);
}

// Set while the remembered password cannot be protected (no usable key): then it lives for
// this run only and the stored value is left alone.
bool g_memorybank_unwritable = false;

} // namespace

namespace brindle::app {

std::optional<bool> read_flag(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0) {
        return false;
    }
    bool ok = false;
    const double number = t.toDouble(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return number != 0.0;
}

std::optional<qint64> read_number(const QString& text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    if (!ok) {
        return std::nullopt;
    }
    return value;
}

QString flag_text(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

QStringList read_numbered_list(const SettingsStore& store, const QString& section, const QString& count_key,
                               const QString& item_prefix)
{
    const auto count = read_number(store.get(section, count_key, QStringLiteral("0")));
    const qint64 n = count ? qBound(qint64(0), *count, qint64(std::numeric_limits<qint32>::max())) : 0;
    QStringList items;
    for (qint64 i = 1; i <= n; ++i) {
        items.append(store.get(section, item_prefix + QString::number(i), QString()));
        // An absurd count must not make us read forever: stop at the first absent key past the
        // stored entries, keeping the count's promise of empty items up to it.
        if (i > 100000 && items.last().isEmpty()) {
            items.removeLast();
            break;
        }
    }
    return items;
}

void write_numbered_list(SettingsStore& store, const QString& section, const QString& count_key,
                         const QString& item_prefix, const QStringList& items)
{
    store.save(section, count_key, QString::number(items.size()));
    for (qsizetype i = 1; i <= items.size(); ++i) {
        store.save(section, item_prefix + QString::number(i), items.at(i - 1));
    }
}

std::optional<SettingsWriteFailure> load_settings()
{
    AppState& s = app_state();
    {
        const SettingsStore store(product_info::settings_application);

        s.previous_zipfiles
            = read_numbered_list(store, section, QStringLiteral("previous_zips"), QStringLiteral("previous_zipfiles"));

        s.form_style = form_style_of(store.get(section, QStringLiteral("form_style"), QStringLiteral("0")));
        s.use_directory_paths = flag_or(store, QStringLiteral("use_directory_paths"), true);
        s.overwrite_existing_files = flag_or(store, QStringLiteral("overwrite_existing_files"), false);
        s.select_folder_to_extract_to = flag_or(store, QStringLiteral("select_folder_to_extract_to"), true);
        s.after_unzipped = after_choice_or(store, QStringLiteral("after_unzipped"), AfterExtraction::install,
                                           AfterExtraction::install);
        // The advanced window offers no install choice: 0 reads as the default.
        s.after_unzipped2 = after_choice_or(store, QStringLiteral("after_unzipped2"), AfterExtraction::browse,
                                            AfterExtraction::nothing);
        s.hide_password = choice_or(store, QStringLiteral("hide_password"), 0, 1, 1);

        const QString stored = store.get(section, QStringLiteral("memorybank"), QString());
        s.remembered_password = is_protected_form(stored) ? unprotect_password(stored) : stored;
    }

    SettingsStore store(product_info::settings_application);
    // What this program set as the .zip default at an earlier start. Versions before the key was
    // kept set their id at every start, and said so with set_extension_flag.
    std::optional<QString> previously_set;
    const QString written = store.get(section, zip_default_key, QString());
    if (!written.isEmpty()) {
        previously_set = written;
    } else if (store.get(section, QStringLiteral("set_extension_flag"), QString()) == QLatin1String("1")) {
        previously_set = product_info::app_id + QStringLiteral(".desktop");
    }
    if (const std::optional<QString> set_now
        = set_zip_association(QCoreApplication::applicationDirPath(), previously_set)) {
        store.save(section, zip_default_key, *set_now);
    }
    store.save(section, QStringLiteral("set_extension_flag"), QStringLiteral("1"));
    if (!store.flush()) {
        return SettingsWriteFailure{ SettingsStore::file_path(product_info::settings_application),
                                     why_unwritable(SettingsStore::file_path(product_info::settings_application)) };
    }
    return std::nullopt;
}

void save_settings()
{
    const AppState& s = app_state();
    SettingsStore store(product_info::settings_application);

    write_numbered_list(store, section, QStringLiteral("previous_zips"), QStringLiteral("previous_zipfiles"),
                        s.previous_zipfiles);
    store.save(section, QStringLiteral("form_style"), QString::number(s.form_style));
    store.save(section, QStringLiteral("use_directory_paths"), flag_text(s.use_directory_paths));
    store.save(section, QStringLiteral("overwrite_existing_files"), flag_text(s.overwrite_existing_files));
    store.save(section, QStringLiteral("select_folder_to_extract_to"), flag_text(s.select_folder_to_extract_to));
    store.save(section, QStringLiteral("after_unzipped"), after_choice_text(s.after_unzipped));
    store.save(section, QStringLiteral("after_unzipped2"), after_choice_text(s.after_unzipped2));
    store.save(section, QStringLiteral("hide_password"), QString::number(s.hide_password));

    if (!g_memorybank_unwritable) {
        if (const auto protected_text = protect_password(s.remembered_password)) {
            store.save(section, QStringLiteral("memorybank"), *protected_text);
        } else {
            g_memorybank_unwritable = true;
        }
    }
}

} // namespace brindle::app
