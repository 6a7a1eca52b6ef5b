// A plain archive of the player's files: POSIX tar (ustar), uncompressed, so
// that tar, an archive manager or a file manager opens it as it is. Written
// beside its target and renamed over it (player_file.h); read member by
// member through fixed buffers, each header's checksum and fields checked,
// and only regular files and folders taken: a link, a device or anything
// else is a fault, said, never followed.
#pragma once

#include <cstdint>

#include "core/player_file.h"

constexpr int ArchiveBlock = 512;
constexpr int ArchiveNameBytes = 100;  // a member's name, with its NUL

struct ArchiveWriter {
  PlayerFileWriter file;
  bool failed;
};
bool BeginArchive(ArchiveWriter* archive, const char* path, char* why, int whySize);
// A folder ("two/") or a file; names are relative, at most 99 bytes.
bool AddArchiveFolder(ArchiveWriter* archive, const char* name, int64_t modified);
bool AddArchiveFile(ArchiveWriter* archive, const char* name, const char* bytes, int32_t size,
                    int64_t modified);
// Ends the archive and puts it in its target's place; false, with the
// reason, when anything failed (the target is then as it was).
bool FinishArchive(ArchiveWriter* archive, char* why, int whySize);
void AbandonArchive(ArchiveWriter* archive);

enum ArchiveEntry : int32_t {
  ArchiveFile,
  ArchiveFolder,
  ArchiveEnd,    // the archive's end
  ArchiveFault,  // not a plain archive, or a member that is neither; `why` says
};
struct ArchiveReader {
  int file;
  int64_t left;      // bytes of the archive not yet read
  int64_t dataLeft;  // of the current member's data, padding excluded
  int32_t padding;   // after it, to the block's end
  int32_t members;   // headers read so far
};
bool OpenArchive(ArchiveReader* archive, const char* path, int64_t maxBytes, char* why,
                 int whySize);
// The next member: its name (a leading "./" dropped) and, for a file, its
// size. Extended headers (pax, GNU long names) are not taken: such a member
// is a fault.
ArchiveEntry NextArchiveEntry(ArchiveReader* archive, char* name, int nameSize, int64_t* size,
                              char* why, int whySize);
// Up to `size` bytes of the current file's data; the count, 0 at its end,
// -1 when the archive ends early.
int64_t ReadArchiveData(ArchiveReader* archive, char* out, int64_t size);
void CloseArchive(ArchiveReader* archive);
