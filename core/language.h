// The player's language. The game was designed in Japanese: its screen texts
// are written in Japanese in the code and are the keys (msgids) of the
// catalogs that give them in another language. The texts written in English
// in the code (--help, the desktop entry) have their Japanese in the
// Japanese catalog. Catalogs are gettext's compiled .mo files, read by the
// game itself at start-up or when the player picks another language, into
// fixed tables: the same on every platform, whatever locales the machine has
// generated, and nothing is allocated or read while playing.
#pragma once

#include <cstdarg>
#include <cstdint>

// The player's choices; the texts are always in one of the languages.
enum Language : int32_t {
  LanguageDesktop = 0,  // the one the environment asks for
  LanguageJapanese = 1,
  LanguageEnglish = 2,
};
constexpr int LanguageChoiceCount = 3;
constexpr int32_t DesignedLanguage = LanguageJapanese;

// "auto", "ja", "en": how the settings file and --language name a choice.
const char* LanguageCode(int32_t choice);  // null outside the choices
int32_t LanguageOfCode(const char* code);  // -1 for none of them
// A language as it calls itself ("日本語", "English"); null for the desktop's.
const char* LanguageName(int32_t language);

// Which of the game's languages the environment asks for, read as gettext
// reads it: the locale is the first set of LC_ALL, LC_MESSAGES and LANG; in
// the C or POSIX locale LANGUAGE is not looked at and the texts stay as they
// are written; otherwise the languages of LANGUAGE (a list split by ':') or
// else of the locale are tried in order ("en_GB.UTF-8" is English), and the
// first that is one of the game's and `usable` wins. 0 when none does. The
// locale only names a language here: it need not be generated, and C.UTF-8
// is a locale like any other (LANGUAGE counts there, as in glibc).
int32_t EnvironmentLanguage(const char* language, const char* lcAll, const char* lcMessages,
                            const char* lang, bool (*usable)(int32_t language));

// Makes `choice` the game's language and reads its catalog from
// locale/LL/LC_MESSAGES/spellrun.mo under the data root, or else from the
// system's share/locale beside the installed game. Without a language of the
// game (the C locale, another language) there is no catalog: the texts are
// as written, the screens' in Japanese. The designed language needs no
// catalog for its screens. A catalog that cannot be used leaves the texts as
// written, with one line on stderr.
void SetLanguage(int32_t choice);
int32_t ChosenLanguage();  // as set, LanguageDesktop included
int32_t TextLanguage();    // the language the texts are in now

// The text in the player's language: the catalog's entry, or the text itself
// where the catalog has none. Never null for a non-null text.
const char* Translated(const char* msgid);
// msgid's text in the player's language with the arguments filled in, as
// snprintf(out, outSize, msgid, ...) fills msgid itself, and its length as
// snprintf gives it. The translation is read as text, never as a format: the
// game puts each argument where its %s or %d stands, in order ("%%" is a
// percent sign), so no catalog can change what is read. A translation that
// reads other conversions than msgid gives msgid's own text. msgid holds
// only %s, %d and %%.
int FormatTranslated(char* out, int outSize, const char* msgid, ...)
    __attribute__((format(printf, 3, 4)));
int FormatTranslatedList(char* out, int outSize, const char* msgid, va_list args);
// Marks a text for the catalogs where it cannot be looked up yet (a table
// built before the language is known); it is translated where it is used.
constexpr const char* Translatable(const char* msgid) { return msgid; }

// ---- the catalog reader, on its own for tests and the fuzzer ----

constexpr int MaxCatalogBytes = 64 * 1024;
constexpr int MaxCatalogEntries = 1024;

struct CatalogEntry {
  uint32_t hash;                  // of the msgid
  int32_t key, keyLength, value;  // offsets into the bytes
};

struct Catalog {
  int32_t language;  // whose it is; 0 when none is loaded
  int32_t size;      // bytes read
  int32_t count;     // entries kept
  int32_t dropped;   // entries left out (not UTF-8, other conversions)
  CatalogEntry entries[MaxCatalogEntries];
  char bytes[MaxCatalogBytes + 1];
};
extern Catalog catalog;
extern int32_t languageChoice;  // as set
extern int32_t textLanguage;    // the texts' language

// Checks the .mo file in catalog->bytes (size bytes) and indexes it. Every
// offset and length is checked against the file; an entry is kept only when
// its text is UTF-8 and, for a msgid with conversions (%s, %d), has the same
// conversions in the same order, so a catalog can never change what a format
// reads. False, with the reason, when the file is not a catalog the game can
// use (then nothing is kept).
bool ParseCatalog(Catalog* catalog, int size, char* why, int whySize);
// The catalog's text for msgid, or null.
const char* CatalogText(const Catalog& catalog, const char* msgid);
