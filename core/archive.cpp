// Plain archives (see archive.h): the ustar layout of POSIX tar, written and
// read with fixed buffers.
#include "core/archive.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// Where each field of a header block lies, and how long it is.
struct Field {
  int32_t at, length;
};
// Offsets and lengths are in bytes from the start of the 512-byte block. What no entry covers,
// such as the link name at 157, is left zero by the writer and unread by the reader.
const Field NameField = {0, 100}, ModeField = {100, 8}, UserField = {108, 8}, GroupField = {116, 8},
            SizeField = {124, 12}, TimeField = {136, 12}, SumField = {148, 8}, TypeField = {156, 1},
            MagicField = {257, 6}, VersionField = {263, 2}, MajorField = {329, 8},
            MinorField = {337, 8}, PrefixField = {345, 155};
// Bounds the stack buffer that holds an extended header; a longer one is a fault.
constexpr int32_t MaxExtendedHeader = 4096;

// Fills the digits from the right, padding with '0': 0644 in an 8-byte field becomes "0000644" and
// a NUL. Digits beyond the field's width are dropped, but the 11 digits of the size field hold any
// int32_t size.
void Octal(char* block, Field field, int64_t value) {
  // length - 1 digits and a NUL, as tar writes them.
  uint64_t left = static_cast<uint64_t>(value);
  for (int32_t i = field.length - 2; i >= 0; i--, left >>= 3) {
    block[field.at + i] = static_cast<char>('0' + (left & 7));
  }
  block[field.at + field.length - 1] = '\0';
}

// The sum field counts as eight blanks whatever it holds, so the writer can sum before filling it
// in and the reader gets the same result afterwards.
uint32_t Checksum(const unsigned char* block) {
  uint32_t sum = 0;
  for (int i = 0; i < ArchiveBlock; i++) {
    const bool inSum = i >= SumField.at && i < SumField.at + SumField.length;
    sum += inSum ? ' ' : block[i];
  }
  return sum;
}

// Some old tar programs summed the bytes as signed, which differs once a byte exceeds 127: 0xE9
// counts as -23 here and as 233 in Checksum. The reader accepts either sum.
int32_t SignedChecksum(const unsigned char* block) {
  int32_t sum = 0;
  for (int i = 0; i < ArchiveBlock; i++) {
    const bool inSum = i >= SumField.at && i < SumField.at + SumField.length;
    sum += inSum ? ' ' : static_cast<signed char>(block[i]);
  }
  return sum;
}

// A failure sticks: once `failed` is set, no later successful write clears it, so FinishArchive
// still sees an error whose return value was ignored.
bool WriteBlock(ArchiveWriter* archive, const char* block) {
  if (!WritePlayerFile(&archive->file, block, ArchiveBlock)) archive->failed = true;
  return !archive->failed;
}

bool WriteHeader(ArchiveWriter* archive, const char* name, char type, int64_t size,
                 int64_t modified) {
  const size_t length = strlen(name);
  // The name must leave room for its NUL in the 100-byte field; the prefix field is never used for
  // writing. An unfit name fails the whole archive, not just this member.
  if (length == 0 || length >= static_cast<size_t>(ArchiveNameBytes)) {
    archive->failed = true;
    return false;
  }
  char block[ArchiveBlock] = {};
  memcpy(block + NameField.at, name, length);
  Octal(block, ModeField, type == '5' ? 0755 : 0644);
  Octal(block, UserField, 0);
  Octal(block, GroupField, 0);
  Octal(block, SizeField, size);
  // A negative time would turn into a huge unsigned value in Octal, so it is stored as 0.
  Octal(block, TimeField, modified > 0 ? modified : 0);
  block[TypeField.at] = type;
  memcpy(block + MagicField.at, "ustar", 6);
  memcpy(block + VersionField.at, "00", 2);
  Octal(block, MajorField, 0);
  Octal(block, MinorField, 0);
  // Must come after every other field is set, since the sum covers them all. The field then gets
  // six digits, a NUL and a blank: a sum of 5000 is stored as "011610", NUL, ' '. Six digits
  // suffice for 512 bytes of at most 255.
  const uint32_t sum = Checksum(reinterpret_cast<unsigned char*>(block));
  snprintf(block + SumField.at, 8, "%06o", sum);
  block[SumField.at + 7] = ' ';
  return WriteBlock(archive, block);
}

// An octal field as tar writes it: digits, then NUL or spaces. False for
// anything else (the base-256 form included: no member here is that big).
bool ReadOctal(const unsigned char* block, Field field, int64_t* value) {
  int32_t at = field.at, end = field.at + field.length;
  while (at < end && block[at] == ' ') at++;
  int64_t v = 0;
  bool digits = false;
  for (; at < end && block[at] >= '0' && block[at] <= '7'; at++) {
    digits = true;
    v = v * 8 + (block[at] - '0');
    // Tested after each digit, so v never comes near overflowing 64 bits, and sums such as length
    // plus padding stay small too.
    if (v > (int64_t{1} << 40)) return false;
  }
  for (; at < end; at++) {
    if (block[at] != ' ' && block[at] != '\0') return false;
  }
  *value = v;
  // A field of blanks or NULs alone has no digits and counts as unreadable, not as zero.
  return digits;
}

bool AllZero(const unsigned char* block) {
  for (int i = 0; i < ArchiveBlock; i++) {
    if (block[i] != 0) return false;
  }
  return true;
}

// Reads exactly `size` bytes, or fails.
bool ReadExactly(ArchiveReader* archive, void* out, int64_t size) {
  // `left` was measured at opening, so a size that runs past the archive's end is refused before
  // anything is read.
  if (size > archive->left) return false;
  char* bytes = static_cast<char*>(out);
  int64_t got = 0;
  while (got < size) {
    const ssize_t n = read(archive->file, bytes + got, static_cast<size_t>(size - got));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended sooner than its measured size. `left` is then not lowered although
    // bytes may have been consumed, so reading must not go on after a failure.
    if (n <= 0) return false;
    got += n;
  }
  archive->left -= size;
  return true;
}

// Reads the bytes away instead of seeking, which keeps `left` in step with the file position and
// notices a short file. A size of 0 succeeds at once.
bool Skip(ArchiveReader* archive, int64_t size) {
  char scrap[ArchiveBlock];
  while (size > 0) {
    const int64_t step = size < ArchiveBlock ? size : ArchiveBlock;
    if (!ReadExactly(archive, scrap, step)) return false;
    size -= step;
  }
  return true;
}

// A pax header's records ("LENGTH key=value\n"): a name or link of its own
// would override the plain header's, which is not taken.
bool PaxNamesNothing(const char* text, int64_t size) {
  int64_t at = 0;
  while (at < size) {
    int64_t length = 0, digitsEnd = at;
    while (digitsEnd < size && text[digitsEnd] >= '0' && text[digitsEnd] <= '9') {
      length = length * 10 + (text[digitsEnd] - '0');
      // Checked at each digit, so a long run of digits cannot overflow `length`.
      if (length > size) return false;
      digitsEnd++;
    }
    // LENGTH counts the whole record, its own digits and newline included. A length of 0 must be
    // refused, or the loop would never advance.
    if (length <= 0 || at + length > size || digitsEnd >= size || text[digitsEnd] != ' ')
      return false;
    const char* key = text + digitsEnd + 1;
    // For "12 path=a/b\n" the key starts at 3 and keyRoom is 12 - 3 = 9, enough for "path=", so
    // the header is refused. A length shorter than its own digits and blank makes keyRoom
    // negative, and the comparison is skipped.
    const int64_t keyRoom = at + length - (digitsEnd + 1);
    for (const char* named : {"path=", "linkpath="}) {
      const int64_t n = static_cast<int64_t>(strlen(named));
      if (keyRoom >= n && memcmp(key, named, static_cast<size_t>(n)) == 0) return false;
    }
    at += length;
  }
  return true;
}

}  // namespace

bool BeginArchive(ArchiveWriter* archive, const char* path, char* why, int whySize) {
  archive->failed = false;
  return BeginPlayerFile(&archive->file, path, why, whySize);
}

bool AddArchiveFolder(ArchiveWriter* archive, const char* name, int64_t modified) {
  return !archive->failed && WriteHeader(archive, name, '5', 0, modified);
}

bool AddArchiveFile(ArchiveWriter* archive, const char* name, const char* bytes, int32_t size,
                    int64_t modified) {
  if (archive->failed || size < 0 || !WriteHeader(archive, name, '0', size, modified)) {
    archive->failed = true;
    return false;
  }
  // Data goes out in whole blocks, the last filled up with zeros: 1000 bytes take two blocks, the
  // second with 488 bytes and 24 zeros. An empty file is a header alone.
  for (int32_t at = 0; at < size; at += ArchiveBlock) {
    char block[ArchiveBlock] = {};
    const int32_t count = size - at < ArchiveBlock ? size - at : ArchiveBlock;
    memcpy(block, bytes + at, static_cast<size_t>(count));
    if (!WriteBlock(archive, block)) return false;
  }
  return true;
}

// Two zero blocks mark the end of a tar archive. Their results need no check here because `failed`
// remembers them, and the commit is tried only when every write succeeded.
bool FinishArchive(ArchiveWriter* archive, char* why, int whySize) {
  const char zero[ArchiveBlock] = {};
  WriteBlock(archive, zero);
  WriteBlock(archive, zero);
  if (archive->failed || !CommitPlayerFile(&archive->file)) {
    snprintf(why, whySize, "the disk is full, or the file could not be written whole");
    AbandonArchive(archive);
    return false;
  }
  return true;
}

void AbandonArchive(ArchiveWriter* archive) {
  if (archive->file.file < 0) return;
  AbandonPlayerFile(&archive->file, false);
  // The path in `partial` is used after AbandonPlayerFile, so that call must leave it intact.
  RemovePlayerFile(archive->file.partial);
}

bool OpenArchive(ArchiveReader* archive, const char* path, int64_t maxBytes, char* why,
                 int whySize) {
  *archive = ArchiveReader{-1, 0, 0, 0, 0};
  archive->file = OpenPlayerFile(path, maxBytes, why, whySize);
  if (archive->file < 0) return false;
  // The size is found by seeking to the end, then the position returns to the first header. An
  // empty file gives `left` 0, and the first NextArchiveEntry returns ArchiveEnd with `members`
  // still 0.
  const off_t size = lseek(archive->file, 0, SEEK_END);
  lseek(archive->file, 0, SEEK_SET);
  archive->left = size > 0 ? size : 0;
  return true;
}

// Goes from header to header until one is a file or a folder, passing over harmless extended
// headers. For a file it stops at the first data byte; the caller may read all, some or none of
// it, as the next call skips the rest.
ArchiveEntry NextArchiveEntry(ArchiveReader* archive, char* name, int nameSize, int64_t* size,
                              char* why, int whySize) {
  *size = 0;
  if (nameSize > 0) name[0] = '\0';
  // Whatever is left of the member before.
  if (!Skip(archive, archive->dataLeft + archive->padding)) {
    snprintf(why, whySize, "the archive ends inside a member");
    return ArchiveFault;
  }
  // Cleared before the next header is read, so after a folder, the end or a bad header
  // ReadArchiveData has nothing to hand out.
  archive->dataLeft = archive->padding = 0;
  for (;;) {
    unsigned char block[ArchiveBlock];
    if (archive->left == 0) return ArchiveEnd;  // no end blocks: tar takes it too
    if (!ReadExactly(archive, block, ArchiveBlock)) {
      snprintf(why, whySize, "%s",
               archive->members == 0 ? "not a tar archive (shorter than a header)"
                                     : "the archive ends inside a header");
      return ArchiveFault;
    }
    archive->members++;
    if (AllZero(block)) return ArchiveEnd;
    int64_t sum = 0, length = 0;
    // Only five bytes are compared because POSIX follows "ustar" with a NUL and GNU tar with a
    // blank.
    if (memcmp(block + MagicField.at, "ustar", 5) != 0) {
      snprintf(why, whySize, "not a tar archive (no ustar header)");
      return ArchiveFault;
    }
    if (!ReadOctal(block, SumField, &sum) ||
        (sum != Checksum(block) && sum != SignedChecksum(block))) {
      snprintf(why, whySize, "a header's checksum is wrong: the archive is damaged");
      return ArchiveFault;
    }
    if (!ReadOctal(block, SizeField, &length) || length > archive->left) {
      snprintf(why, whySize, "a member's size is wrong or runs past the archive's end");
      return ArchiveFault;
    }
    // The name: the prefix (when any) and the name field, NUL-terminated or full.
    char full[PrefixField.length + 1 + NameField.length + 1];
    int used = 0;
    if (block[PrefixField.at] != 0) {
      used = snprintf(full, sizeof full, "%.*s/", PrefixField.length,
                      reinterpret_cast<const char*>(block + PrefixField.at));
    }
    snprintf(full + used, sizeof full - used, "%.*s", NameField.length,
             reinterpret_cast<const char*>(block + NameField.at));
    const char* shown = strncmp(full, "./", 2) == 0 ? full + 2 : full;
    const char type = static_cast<char>(block[TypeField.at]);
    // The outer remainder turns a full block into none: 1000 bytes need 512 - 488 = 24 more, 1024
    // need 0.
    const int64_t padding = (ArchiveBlock - length % ArchiveBlock) % ArchiveBlock;
    if (type == 'g' || type == 'x') {
      // A pax header: taken only when it renames nothing.
      char text[MaxExtendedHeader];
      // The order matters: the length is checked before `text` is filled, and the padding is
      // skipped so that the next read starts on a header.
      if (length > MaxExtendedHeader || !ReadExactly(archive, text, length) ||
          !Skip(archive, padding) || !PaxNamesNothing(text, length)) {
        snprintf(why, whySize,
                 "an extended header names a member in a way this game does not read");
        return ArchiveFault;
      }
      continue;
    }
    // With the length checked here, the copy below cannot cut the name short.
    if (strlen(shown) >= static_cast<size_t>(nameSize)) {
      snprintf(why, whySize, "a member's name is too long");
      return ArchiveFault;
    }
    snprintf(name, nameSize, "%s", shown);
    if (type == '5') {
      if (!Skip(archive, length + padding)) {
        snprintf(why, whySize, "the archive ends inside a member");
        return ArchiveFault;
      }
      return ArchiveFolder;
    }
    // Besides '0', a NUL is the older mark of a regular file, and '7', a contiguous file, is read
    // as one.
    if (type != '0' && type != '\0' && type != '7') {
      char named[4 * ArchiveNameBytes];
      // The name comes from the archive and may hold control characters, so it is escaped before
      // it goes into the message; an unprintable type shows as '?'.
      EscapeForTerminal(shown, static_cast<int>(strlen(shown)), named, sizeof named);
      snprintf(why, whySize, "%s is not a plain file or folder (a link or a device: tar type '%c')",
               named, type >= 32 && type < 127 ? type : '?');
      return ArchiveFault;
    }
    archive->dataLeft = length;
    archive->padding = static_cast<int32_t>(padding);
    *size = length;
    return ArchiveFile;
  }
}

// Never crosses into the padding, which is left to NextArchiveEntry. A 1000-byte member read with
// a size of 600 gives 600, 400, then 0.
int64_t ReadArchiveData(ArchiveReader* archive, char* out, int64_t size) {
  const int64_t step = size < archive->dataLeft ? size : archive->dataLeft;
  if (step <= 0) return 0;
  if (!ReadExactly(archive, out, step)) return -1;
  archive->dataLeft -= step;
  return step;
}

void CloseArchive(ArchiveReader* archive) {
  if (archive->file >= 0) close(archive->file);
  // Makes a second close do nothing, as does closing after a failed open.
  archive->file = -1;
}
