// The player's language and the catalog reader. A catalog is an outside file
// like any data file: it comes through the guarded open, is read into a
// fixed buffer, and nothing in it is trusted until checked.
#include "core/language.h"

#include <strings.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/core.h"
#include "platform/platform.h"

Catalog catalog;
int32_t languageChoice;
int32_t textLanguage = DesignedLanguage;

namespace {

struct LanguageInfo {
  const char* code;
  const char* name;  // as it calls itself
};

const LanguageInfo languages[LanguageChoiceCount] = {
    {"auto", nullptr},
    {"ja", "日本語"},
    {"en", "English"},
};

// Where catalogs are looked for: the game's own folder, under the data root
// (the build and the package put them there, so a copied folder takes its
// catalogs along), then the system's folder of catalogs, where Debian keeps
// them (cmake/install.cmake holds the package to it). Never a folder found by
// going up from the program: for a copy of the game in a shared place such a
// folder may be anyone's.
const char* const CatalogFolders[] = {"locale", "/usr/share/locale"};
const char* const CatalogDomain = "spellrun";

constexpr uint32_t MoMagic = 0x950412de;
constexpr int MoHeaderBytes = 28;

bool IsSet(const char* text) { return text && *text; }

uint32_t Hash(const char* bytes, int length) {
  uint32_t hash = 2166136261u;
  for (int i = 0; i < length; i++) hash = (hash ^ static_cast<uint8_t>(bytes[i])) * 16777619u;
  return hash;
}

// Whether the bytes are UTF-8: no overlong forms, no surrogates, nothing
// above U+10FFFF, nothing cut short.
bool IsUtf8(const char* text, int length) {
  const auto* b = reinterpret_cast<const uint8_t*>(text);
  for (int i = 0; i < length;) {
    uint8_t c = b[i];
    int more;
    uint32_t code;
    if (c < 0x80) {
      i++;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      more = 1, code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2, code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3, code = c & 0x07;
    } else {
      return false;
    }
    if (i + more >= length) return false;  // cut short
    for (int k = 1; k <= more; k++) {
      if ((b[i + k] & 0xC0) != 0x80) return false;
      code = code << 6 | (b[i + k] & 0x3F);
    }
    if ((more == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (more == 3 && (code < 0x10000 || code > 0x10FFFF))) {
      return false;
    }
    i += more + 1;
  }
  return true;
}

// The conversions of a text as printf would read them, in order ("sd" for
// "%s ... %d"): after a '%' come flags, a width, a precision and a length,
// then the conversion, so "100% sure" holds one ("% s"); "%%" is a percent
// sign and a '%' that ends the text is none. False for any conversion other
// than %s and %d.
bool Conversions(const char* text, char* out, int outSize) {
  int n = 0;
  for (const char* c = text; *c; c++) {
    if (*c != '%') continue;
    c++;
    if (*c == '%') continue;
    c += strspn(c, "-+ #0'");
    c += strspn(c, "0123456789*");
    if (*c == '.') c += 1 + strspn(c + 1, "0123456789*");
    c += strspn(c, "hlLqjzt");
    if (!*c) break;
    if ((*c != 's' && *c != 'd') || c[-1] != '%' || n >= outSize - 1) return false;
    out[n++] = *c;
  }
  out[n] = '\0';
  return true;
}

// A translation may stand for its msgid: it reads the same arguments in the
// same order, none where the msgid reads none.
bool SameConversions(const char* msgid, const char* text) {
  char want[16], have[16];
  return Conversions(msgid, want, sizeof want) && Conversions(text, have, sizeof have) &&
         strcmp(want, have) == 0;
}

// The charset the catalog's header names ("" for none), up to size - 1 bytes.
void HeaderCharset(const char* header, char* out, int size) {
  out[0] = '\0';
  const char* at = strstr(header, "charset=");
  if (!at) return;
  at += strlen("charset=");
  int n = 0;
  while (at[n] && at[n] != ';' && at[n] != '\n' && at[n] != ' ' && n < size - 1) {
    out[n] = at[n];
    n++;
  }
  out[n] = '\0';
}

// Whether anything at all, a link to nothing included, has the name.
bool NameTaken(const char* path) {
  char resolved[1024];
  struct stat info;
  return ResolveDataPath(path, resolved, sizeof resolved) && lstat(resolved, &info) == 0;
}

// Reads the catalog file of `language` into `catalog`: 1 read, 0 none there,
// -1 there but not usable (said on stderr, in one line: a file the guarded
// open refuses, a FIFO or a folder say, is named by it and no other folder
// is tried).
int ReadCatalogFile(int32_t language) {
  for (const char* folder : CatalogFolders) {
    char path[256];
    snprintf(path, sizeof path, "%s/%s/LC_MESSAGES/%s.mo", folder, languages[language].code,
             CatalogDomain);
    if (!NameTaken(path)) continue;
    int file = OpenDataFile(path, 0);
    if (file == 0) return -1;
    int size = 0;
    for (int c = ReadDataChar(file); c >= 0 && size <= MaxCatalogBytes; c = ReadDataChar(file)) {
      if (size < MaxCatalogBytes) catalog.bytes[size] = static_cast<char>(c);
      size++;
    }
    CloseDataFile(file);
    char why[160];
    if (size > MaxCatalogBytes) {
      snprintf(why, sizeof why, "more than %d bytes", MaxCatalogBytes);
    } else if (ParseCatalog(&catalog, size, why, sizeof why)) {
      catalog.language = language;
      if (catalog.dropped > 0) {
        fprintf(stderr,
                "spellrun: %s: %d text%s not used (not UTF-8, or not reading what the "
                "original reads)\n",
                path, catalog.dropped, catalog.dropped == 1 ? "" : "s");
      }
      return 1;
    }
    fprintf(stderr, "spellrun: %s: not used: %s\n", path, why);
    return -1;
  }
  return 0;
}

// Reads the language's catalog; whether the language can be shown. The
// designed language can without one (it then gives only its screen texts).
bool UseCatalogOf(int32_t language) {
  catalog.language = 0;
  catalog.count = 0;
  int read = ReadCatalogFile(language);
  if (read == 1 || language == DesignedLanguage) return true;
  if (read == 0) {
    fprintf(stderr,
            "spellrun: no catalog for %s (locale/%s/LC_MESSAGES/%s.mo beside the game, or in %s)\n",
            languages[language].name, languages[language].code, CatalogDomain, CatalogFolders[1]);
  }
  return false;
}

}  // namespace

const char* LanguageCode(int32_t choice) {
  return choice >= 0 && choice < LanguageChoiceCount ? languages[choice].code : nullptr;
}

int32_t LanguageOfCode(const char* code) {
  for (int32_t l = 0; l < LanguageChoiceCount && code; l++) {
    if (strcmp(code, languages[l].code) == 0) return l;
  }
  return -1;
}

const char* LanguageName(int32_t language) {
  return language > 0 && language < LanguageChoiceCount ? languages[language].name : nullptr;
}

int32_t EnvironmentLanguage(const char* language, const char* lcAll, const char* lcMessages,
                            const char* lang, bool (*usable)(int32_t language)) {
  const char* locale = IsSet(lcAll) ? lcAll : IsSet(lcMessages) ? lcMessages : lang;
  if (!IsSet(locale) || strcmp(locale, "C") == 0 || strcmp(locale, "POSIX") == 0) return 0;
  const char* list = IsSet(language) ? language : locale;
  while (*list) {
    // One entry: "ll", "ll_CC", "ll_CC.codeset", "ll@modifier"...
    int length = static_cast<int>(strcspn(list, ":"));
    int code = static_cast<int>(strcspn(list, ":_.@"));
    for (int32_t l = 1; l < LanguageChoiceCount; l++) {
      if (code == static_cast<int>(strlen(languages[l].code)) &&
          strncmp(list, languages[l].code, code) == 0 && (!usable || usable(l))) {
        return l;
      }
    }
    list += length;
    if (*list == ':') list++;
  }
  return 0;
}

void SetLanguage(int32_t choice) {
  if (choice < 0 || choice >= LanguageChoiceCount) choice = LanguageDesktop;
  languageChoice = choice;
  int32_t language = choice;
  if (choice == LanguageDesktop) {
    language = EnvironmentLanguage(getenv("LANGUAGE"), getenv("LC_ALL"), getenv("LC_MESSAGES"),
                                   getenv("LANG"), UseCatalogOf);
  } else if (!UseCatalogOf(choice)) {
    language = 0;
  }
  // None of the game's: no catalog, the texts as they are written.
  if (language == 0) catalog.language = catalog.count = 0;
  textLanguage = language == 0 ? DesignedLanguage : language;
}

int32_t ChosenLanguage() { return languageChoice; }
int32_t TextLanguage() { return textLanguage; }

const char* Translated(const char* msgid) {
  if (!msgid || catalog.language == 0) return msgid;
  const char* text = CatalogText(catalog, msgid);
  return text ? text : msgid;
}

int FormatTranslatedList(char* out, int outSize, const char* msgid, va_list args) {
  constexpr int MostArguments = 15;
  char wanted[MostArguments + 1], read[MostArguments + 1];
  if (!msgid) return 0;
  if (!Conversions(msgid, wanted, sizeof wanted)) {
    return vsnprintf(out, static_cast<size_t>(outSize > 0 ? outSize : 0), msgid, args);
  }
  // The arguments, read as the code's own format says.
  const char* pieces[MostArguments];
  char numbers[MostArguments][12];
  const int count = static_cast<int>(strlen(wanted));
  for (int i = 0; i < count; i++) {
    if (wanted[i] == 's') {
      pieces[i] = va_arg(args, const char*);
      if (!pieces[i]) pieces[i] = "(null)";
    } else {
      snprintf(numbers[i], sizeof numbers[i], "%d", va_arg(args, int));
      pieces[i] = numbers[i];
    }
  }
  const char* text = Translated(msgid);
  if (!Conversions(text, read, sizeof read) || strcmp(read, wanted) != 0) text = msgid;
  int length = 0;
  auto put = [&](const char* bytes, int n) {
    for (int i = 0; i < n; i++, length++) {
      if (length < outSize - 1) out[length] = bytes[i];
    }
  };
  int next = 0;
  for (const char* c = text; *c; c++) {
    if (c[0] == '%' && c[1] == '%') {
      put("%", 1);
      c++;
    } else if (c[0] == '%' && (c[1] == 's' || c[1] == 'd') && next < count) {
      put(pieces[next], static_cast<int>(strlen(pieces[next])));
      next++;
      c++;
    } else {
      put(c, 1);
    }
  }
  if (outSize > 0) out[length < outSize ? length : outSize - 1] = '\0';
  return length;
}

int FormatTranslated(char* out, int outSize, const char* msgid, ...) {
  va_list args;
  va_start(args, msgid);
  const int length = FormatTranslatedList(out, outSize, msgid, args);
  va_end(args);
  return length;
}

bool ParseCatalog(Catalog* c, int size, char* why, int whySize) {
  c->language = 0;
  c->count = 0;
  c->dropped = 0;
  c->size = 0;
  if (size < MoHeaderBytes || size > MaxCatalogBytes) {
    FormatInto(why, whySize, "%s", size < MoHeaderBytes ? "too short for a catalog" : "too large");
    return false;
  }
  c->bytes[size] = '\0';
  const auto* b = reinterpret_cast<const uint8_t*>(c->bytes);
  auto little = [&](int at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
           uint32_t{b[at + 3]} << 24;
  };
  auto big = [&](int at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 |
           uint32_t{b[at + 3]};
  };
  bool bigEndian = big(0) == MoMagic;
  if (!bigEndian && little(0) != MoMagic) {
    FormatInto(why, whySize, "not a compiled gettext catalog (.mo)");
    return false;
  }
  auto word = [&](int64_t at) {
    return bigEndian ? big(static_cast<int>(at)) : little(static_cast<int>(at));
  };
  if (word(4) >> 16 > 1) {
    FormatInto(why, whySize, "a catalog revision this game does not know");
    return false;
  }
  const int64_t count = word(8), originals = word(12), translations = word(16);
  if (count > MaxCatalogEntries) {
    snprintf(why, whySize, "%lld texts (at most %d)", static_cast<long long>(count),
             MaxCatalogEntries);
    return false;
  }
  if (originals + count * 8 > size || translations + count * 8 > size) {
    FormatInto(why, whySize, "its tables run past the end of the file");
    return false;
  }
  // A string is `length` bytes at `offset`, inside the file and ended by a
  // NUL, so it can be handed out as it stands.
  auto inside = [&](int64_t length, int64_t offset) {
    return offset + length < size && c->bytes[offset + length] == '\0';
  };
  for (int64_t i = 0; i < count; i++) {
    const int64_t keyLength = word(originals + i * 8), key = word(originals + i * 8 + 4);
    const int64_t valueLength = word(translations + i * 8), value = word(translations + i * 8 + 4);
    if (!inside(keyLength, key) || !inside(valueLength, value)) {
      FormatInto(why, whySize, "a text runs past the end of the file");
      c->count = 0;
      return false;
    }
    const char* original = c->bytes + key;
    const char* text = c->bytes + value;
    if (keyLength == 0) {  // the header
      char charset[32];
      HeaderCharset(text, charset, sizeof charset);
      if (charset[0] && strcasecmp(charset, "UTF-8") != 0) {
        snprintf(why, whySize, "its texts are in %s, not UTF-8", charset);
        c->count = 0;
        return false;
      }
      continue;
    }
    if (!IsUtf8(text, static_cast<int>(valueLength)) || !SameConversions(original, text)) {
      c->dropped++;
      continue;
    }
    CatalogEntry& entry = c->entries[c->count++];
    entry.hash = Hash(original, static_cast<int>(keyLength));
    entry.key = static_cast<int32_t>(key);
    entry.keyLength = static_cast<int32_t>(keyLength);
    entry.value = static_cast<int32_t>(value);
  }
  c->size = size;
  return true;
}

const char* CatalogText(const Catalog& c, const char* msgid) {
  const int length = static_cast<int>(strlen(msgid));
  const uint32_t hash = Hash(msgid, length);
  for (int i = 0; i < c.count; i++) {
    const CatalogEntry& e = c.entries[i];
    if (e.hash == hash && e.keyLength == length && memcmp(c.bytes + e.key, msgid, length) == 0) {
      return c.bytes + e.value;
    }
  }
  return nullptr;
}
