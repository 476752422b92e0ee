// Maker information: the product's name, company, contact details and web addresses.
#pragma once

#include <QString>

namespace brindle::app::product_info {

inline const QString product_name = QStringLiteral("Brindle");
inline const QString company = QStringLiteral("Tarvo Software");
inline const QString support_email = QStringLiteral("support@brindle-unzip.example");
inline const QString toll_free_number = QStringLiteral("Toll free: 1-800-555-0142");
inline const QString local_number = QStringLiteral("Local: +1 555 0143");
inline const QString home_page_url
    = QStringLiteral("https://www.brindle-unzip.example/brindle.htm?ref=10001&where=program");
inline const QString downloads_url = QStringLiteral("https://downloads.brindle-unzip.example/?ref=10001&where=program");

// The application's id: its desktop entry is <app_id>.desktop, its icon <app_id>.svg / .png.
inline const QString app_id = QStringLiteral(BRINDLE_APP_ID);

// Application name of the settings store that holds section "data".
inline const QString settings_application = QStringLiteral("Tarvo Brindle!");

// The program's version, set once in CMake.
constexpr int version_major = BRINDLE_VERSION_MAJOR;
constexpr int version_minor = BRINDLE_VERSION_MINOR;
constexpr int version_revision = BRINDLE_VERSION_PATCH;

// "3.0.0" for version 3.0.0.
QString version_text();

} // namespace brindle::app::product_info
