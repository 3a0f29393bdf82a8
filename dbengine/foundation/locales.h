// Locale table: every Windows locale id that ICU's collators serve, with the
// short code that collation names are built on, its display name and the
// ICU locale that carries its rules.
#pragma once

#include <cstdint>
#include <span>

namespace dbengine {

// One row of the locale table. Code is the three-letter abbreviation Windows
// gives the locale where it has one (Azeri and Uzbek share one between their
// Latin and Cyrillic forms; the locale list tells them apart), otherwise the
// ISO 639-2 language code with the script, country and sort of the ICU
// locale, and "N" for a locale without a country. Codes end up in stored
// collation names, so a row never changes once released. Name is
// Windows-1252 text.
struct TBVXLocaleInfo {
    uint32_t ID;  // locale id: language id and sort id
    const char* Code;
    const char* Name;
    const char* ICULocale;  // ICU locale name, with its collation keyword when it has one
    bool Listed;            // offered in the locale list (a specific locale with the default sort)
};

// Every row, in ascending order of ID.
std::span<const TBVXLocaleInfo> LocaleTable();

// The row of a locale id (the collation flags must be cleared); nullptr when
// the table has none.
const TBVXLocaleInfo* FindLocaleInfo(uint32_t LocaleID);

}  // namespace dbengine
