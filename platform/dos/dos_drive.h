// Drives: the letters A:-Z: and the kind of storage behind each.
//
// A drive kind is a table of operations (DosDriveOps) over canonical DOS
// paths of one drive (dos_names.h). The host-directory kind is built in;
// other kinds (FAT16 partitions of disk images) register their table with
// DosRegisterDriveKind before machines are attached. machine.ini names the
// drives in [dos]:
//   drive_c = host:c            a directory of the machine ("c/")
//   drive_d = <kind>:<spec>     handed to that kind's mount
//
// Invariants:
//   1. Generic checks (drive exists, drive ready with the critical-error
//      path, fault injection, device names) are made here before a kind's
//      operation is called; a kind only does storage.
//   2. A kind reports DOS error codes; list returns entries in one fixed
//      order for a directory that has not changed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dos/dos_kernel.h"

constexpr uint16_t kDosAttrReadOnly = 0x01, kDosAttrHidden = 0x02, kDosAttrSystem = 0x04,
                   kDosAttrVolume = 0x08, kDosAttrDir = 0x10, kDosAttrArchive = 0x20;

struct DosDirEntry {
  char name11[11];
  uint16_t attr = 0;
  uint16_t time = 0, date = 0;
  uint32_t size = 0;
};

struct DosFreeSpaceInfo {
  uint16_t sectors_per_cluster = 0, free_clusters = 0, bytes_per_sector = 0, total_clusters = 0;
};

struct DosDriveOps {
  const char* kind;  // the word before ':' in machine.ini
  // Mounts drive `drive` (0 = A:) from the text after "kind:". False with a
  // reason in *error.
  bool (*mount)(uint8_t drive, const std::string& spec, std::string* error);
  void (*unmount)(uint8_t drive);  // may be null
  // Entries of a directory ("." and ".." included below the root); 3 when
  // the directory does not exist.
  int (*list)(uint8_t drive, const std::string& dir, std::vector<DosDirEntry>* out);
  // One entry (the root answers as a directory); 2 or 3 when missing.
  int (*stat)(uint8_t drive, const std::string& path, DosDirEntry* out);
  // Fill `f` (already zeroed, name11/drive/access set) for an existing
  // file, or a created one (truncated when it exists; `exclusive` refuses
  // an existing name with 0x50).
  int (*open)(uint8_t drive, const std::string& path, uint8_t access, DosOpenFile* f);
  int (*create)(uint8_t drive, const std::string& path, uint16_t attr, bool exclusive,
                DosOpenFile* f);
  int (*read)(DosOpenFile* f, void* buf, uint16_t count, uint16_t* done);
  // 0 bytes truncates at the position; a short write means the disk is full.
  int (*write)(DosOpenFile* f, const void* buf, uint16_t count, uint16_t* done);
  int (*seek)(DosOpenFile* f, int32_t offset, uint8_t whence, uint32_t* pos);
  // This process drops its use of the entry (the host descriptor closes).
  void (*release)(DosOpenFile* f);
  // The last handle of the machine closed (write back what the kind keeps).
  int (*close)(DosOpenFile* f);
  int (*get_time)(DosOpenFile* f, uint16_t* time, uint16_t* date);
  int (*set_time)(DosOpenFile* f, uint16_t time, uint16_t date);
  int (*remove)(uint8_t drive, const std::string& path);
  int (*rename)(uint8_t drive, const std::string& from, const std::string& to);
  int (*set_attr)(uint8_t drive, const std::string& path, uint16_t attr);
  int (*mkdir)(uint8_t drive, const std::string& path);
  int (*rmdir)(uint8_t drive, const std::string& path);
  int (*free_space)(uint8_t drive, DosFreeSpaceInfo* out);
  // `from` takes the name `to` in one step, replacing a file of that name
  // (DosReplace); null for a kind that cannot.
  int (*replace)(uint8_t drive, const std::string& from, const std::string& to);
};

// Makes a drive kind known (call from the kind's module Register function).
void DosRegisterDriveKind(const DosDriveOps* ops);
const DosDriveOps* DosDriveKindOps(const std::string& kind);

// The operations of a mounted drive, or null.
const DosDriveOps* DosDriveOpsOf(uint8_t drive);
// Mounts the drives named in machine.ini (done when a process attaches);
// false with a message for a bad entry.
bool DosMountDrives(std::string* error);
void DosUnmountDrives();
// Number of drive letters the machine has (for 0Eh): the highest mounted
// letter + 1, at least 5.
uint8_t DosLogicalDrives();

// A drive that is switched to "not ready" answers every access with the
// critical error; kept in the machine (persists across programs).
void DosSetDriveReady(uint8_t drive, bool ready);
bool DosDriveIsReady(uint8_t drive);
// Free space reported for a host-directory drive instead of the host's
// (bytes; 0 returns to the host's figure).
void DosSetFreeSpaceOverride(uint8_t drive, uint32_t bytes);

// Checks that `drive` exists and is ready, running the critical-error path
// (INT 24h) while it is not ready. 0, 0x0F (no such drive) or 0x15.
int DosDriveCheck(uint8_t drive, bool write);

// The host directory behind a host-directory drive ("" for other kinds).
std::string DosHostDriveRoot(uint8_t drive);
// The host path of a canonical path on a host-directory drive: existing
// components found case-insensitively, a missing last one in upper case.
// "" when the drive is not a host drive or a directory on the way is
// missing.
std::string DosHostPath(uint8_t drive, const std::string& canon);

// The DOS time and date words of the machine's clock now: what every drive
// kind stamps on the files it creates and writes.
void DosStampNow(uint16_t* time, uint16_t* date);

// The host-directory kind's table.
extern const DosDriveOps kDosHostDriveOps;
