// Handles, files and directories (see dos_files.h).
//
// Design notes:
//   A handle is a slot of the running program's JFT; the slot names an entry
//   of the machine's system file table (dos_kernel.h). Opening takes a free
//   slot first (4 when all 20 are used), then a free entry (4 when the table
//   is full), then asks the drive kind.
//   Closing a handle lowers the entry's refs; when no other slot of this
//   program names the entry, this process lets go of its host descriptor
//   (release); when refs reaches 0 the kind closes the file and the entry is
//   free again.
#include "platform/dos/dos_files.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "platform/dos/dos_crit.h"
#include "platform/dos/dos_device.h"
#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_faults.h"
#include "platform/dos/dos_gate.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_process.h"
#include "platform/dos/dos_stdout.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"

namespace {

// An empty entry stands for the root. strnlen bounds the read, so a path that fills its array
// needs no terminating zero. Resolve also passes this function to DosCanonPath as the source of
// each drive's current directory.
std::string CwdOf(uint8_t d) {
  if (d >= 26) return "\\";
  const char* c = DosK().cwd[d];
  size_t n = strnlen(c, sizeof(DosK().cwd[d]));
  return n == 0 ? "\\" : std::string(c, n);
}

// A null or empty path ends here with 3, so callers need no check of their own. With wild set, the
// path may be a search pattern.
int Resolve(const char* path, bool wild, uint8_t* drive, std::string* canon) {
  if (!path || !*path) return 3;
  return DosCanonPath(path, DosK().cur_drive, CwdOf, wild, drive, canon);
}

// Null when the handle is out of range, the slot is free (0xFF), or the entry it names has no
// references. Callers turn that into error 6, or into their own "nothing there" result.
DosOpenFile* EntryOf(uint16_t h) {
  if (h >= kDosJftSize) return nullptr;
  uint8_t idx = DosJft()[h];
  if (idx >= kDosSftSize) return nullptr;
  DosOpenFile* e = DosSft(idx);
  return e->refs == 0 ? nullptr : e;
}

int FreeSlot() {
  uint8_t* jft = DosJft();
  for (int i = 0; i < kDosJftSize; ++i)
    if (jft[i] == 0xFF) return i;
  return -1;
}

// An entry marked kDosFileSystem is passed over even at refs 0, so the standard devices set up by
// DosSftBoot are not handed out for files.
int FreeEntry() {
  for (int i = 0; i < kDosSftSize; ++i)
    if (DosSft(i)->refs == 0 && !(DosSft(i)->flags & kDosFileSystem)) return i;
  return -1;
}

// After DosDup or DosForceDup several slots can name one entry; except_slot leaves out the one
// being given up.
bool UsedElsewhere(int idx, int except_slot) {
  uint8_t* jft = DosJft();
  for (int i = 0; i < kDosJftSize; ++i)
    if (i != except_slot && jft[i] == idx) return true;
  return false;
}

// Drops one reference of entry `idx` held by slot `slot` of this program.
int Release(int idx, int slot, bool host_close) {
  DosOpenFile* e = DosSft(idx);
  // A system entry keeps its last reference, so it is neither closed nor cleared however often
  // programs close their standard handles.
  if (e->flags & kDosFileSystem) {
    if (e->refs > 1) e->refs = uint16_t(e->refs - 1);
    return 0;
  }
  e->refs = uint16_t(e->refs - 1);
  const DosDriveOps* ops = e->kind == kDosKindFile ? DosDriveOpsOf(e->drive) : nullptr;
  // This concerns this process only: refs may still be above 0 because another program holds the
  // entry. It must come before the memset below, which wipes the entry that release needs.
  if (ops && host_close && !UsedElsewhere(idx, slot)) ops->release(e);
  int rc = 0;
  if (e->refs == 0) {
    if (ops) rc = ops->close(e);
    // Zeroing also clears refs and flags, which is what FreeEntry looks for.
    std::memset(e, 0, sizeof(DosOpenFile));
  }
  return rc;
}

// The caller must have made sure that a slot is free: FreeSlot's -1 is not tested here and would
// index in front of the table. OpenOrCreate does this as its first step.
int Install(int idx, uint16_t* handle) {
  int slot = FreeSlot();
  DosJft()[slot] = uint8_t(idx);
  *handle = uint16_t(slot);
  return 0;
}

// A return of 0 alone does not mean that a handle was opened. The caller must look at was_device
// first: when it is false the name is no device and nothing was changed.
int OpenDevice(const std::string& leaf, uint8_t access, uint16_t* handle, bool* was_device) {
  FarPtr hdr;
  uint8_t builtin;
  *was_device = false;
  if (!DosFindDevice(leaf, &hdr, &builtin)) return 0;
  *was_device = true;
  int idx = FreeEntry();
  if (idx < 0) return 4;
  DosOpenFile* e = DosSft(idx);
  std::memset(e, 0, sizeof(DosOpenFile));
  e->refs = 1;
  e->kind = kDosKindDevice;
  e->device = builtin;
  e->access = access;
  e->drive = 0xFF;
  e->host_fd = -1;
  e->dev_off = hdr.off;
  e->dev_seg = hdr.seg;
  e->owner_psp = DosCurrentPsp();
  // The device header supplies only 8 of the 11 name bytes, so the blanks written first remain as
  // the extension.
  std::memcpy(e->name11, "           ", 11);
  std::memcpy(e->name11, ArenaAt<DosDeviceHeader>(Linear(hdr))->name, 8);
  return Install(idx, handle);
}

enum class OpenHow { kOpen, kCreate, kCreateNew };

int OpenOrCreate(const char* path, OpenHow how, uint8_t access, uint16_t attr, uint16_t* handle) {
  // Both table checks, for a slot here and an entry below, come before the drive is asked to
  // create anything, so running out of handles leaves no new or emptied file behind.
  if (FreeSlot() < 0) return 4;
  uint8_t drive;
  std::string canon;
  int rc = Resolve(path, false, &drive, &canon);
  if (rc != 0) return rc;
  bool was_device;
  rc = OpenDevice(DosCanonLeaf(canon), how == OpenHow::kOpen ? access : 2, handle, &was_device);
  if (was_device) return rc;
  // The root has no leaf name to open or create: opening reports 2 (file not found), creating
  // reports 3 (path not found).
  if (canon == "\\") return how == OpenHow::kOpen ? 2 : 3;
  int idx = FreeEntry();
  if (idx < 0) return 4;
  // The low three bits of access are the mode and the higher ones are sharing bits. Access 0x40 is
  // therefore checked as a read, and 0x42 as a write.
  rc = DosDriveCheck(drive, how != OpenHow::kOpen || (access & 7) != 0);
  if (rc != 0) return rc;
  // Placed after the device branch and the drive check, so neither devices nor refused drives are
  // counted, and before the drive operation, so a kill leaves the file untouched.
  DosKillPoint(how == OpenHow::kOpen ? kDosCallOpen : kDosCallCreate);
  const DosDriveOps* ops = DosDriveOpsOf(drive);
  DosOpenFile* e = DosSft(idx);
  // The entry is filled while refs is still 0 and becomes taken only after the drive operation
  // succeeds. On failure it is zeroed again, so no half-filled entry stays in the shared table.
  std::memset(e, 0, sizeof(DosOpenFile));
  e->kind = kDosKindFile;
  e->drive = drive;
  e->access = how == OpenHow::kOpen ? access : 2;
  e->host_fd = -1;
  e->owner_psp = DosCurrentPsp();
  DosNameTo11(DosCanonLeaf(canon), e->name11, false);
  if (how == OpenHow::kOpen)
    rc = ops->open(drive, canon, access, e);
  else
    rc = ops->create(drive, canon, attr, how == OpenHow::kCreateNew, e);
  if (rc != 0) {
    std::memset(e, 0, sizeof(DosOpenFile));
    return rc;
  }
  e->refs = 1;
  // A new file counts as written from the start, so DosHandleInfo leaves out its 0x40 bit even
  // before the first DosWrite.
  if (how != OpenHow::kOpen) e->flags = kDosFileWritten;
  return Install(idx, handle);
}

// Drive and canonical path of a file operation, with the drive checked.
int Target(const char* path, bool write, uint8_t* drive, std::string* canon) {
  int rc = Resolve(path, false, drive, canon);
  if (rc != 0) return rc;
  return DosDriveCheck(*drive, write);
}

// The drive and canonical paths of a rename: both names on one drive,
// checked for a write.
int RenameTarget(const char* from, const char* to, uint8_t* drive, std::string* c1, std::string* c2) {
  uint8_t d2;
  int rc = Resolve(from, false, drive, c1);
  if (rc == 0) rc = Resolve(to, false, &d2, c2);
  if (rc != 0) return rc;
  // Moving from drive 0 to drive 2, for example, gives 0x11 (not the same device) before either
  // drive is checked.
  if (*drive != d2) return 0x11;
  return DosDriveCheck(*drive, true);
}

// Only bytes 21 and up are written, because the lower ones hold the search state that DosFindNext
// reads back. The name field is 13 bytes; at most 12 are copied (8 + dot + 3), which leaves a
// terminating zero.
void FillDta(DosDta* dta, const DosDirEntry& e) {
  uint8_t* b = dta->bytes;
  b[21] = uint8_t(e.attr);
  Put16(b + 22, e.time);
  Put16(b + 24, e.date);
  Put32(b + 26, e.size);
  std::memset(b + 30, 0, 13);
  std::string name = Dos11ToName(e.name11);
  std::memcpy(b + 30, name.data(), name.size() < 12 ? name.size() : 12);
}

// Listings of finds in progress, so that a find walks the directory as it
// was at find-first: deleting or creating files between find-next calls
// neither skips nor repeats entries (on FAT the entries keep their places).
struct FindListing {
  uint32_t serial = 0;
  std::vector<DosDirEntry> entries;
};
// These listings live in this process, while the find slots belong to the kernel data. A listing
// is stored at serial % 4, so serial 10 displaces that of serial 6, and DosFindNext then has to
// read the directory again.
FindListing g_listings[4];

// Serial 0 is what unused listings carry, so it must not count as a match.
FindListing* ListingFor(uint32_t serial) {
  for (FindListing& l : g_listings)
    if (l.serial == serial && serial != 0) return &l;
  return nullptr;
}

// Only these four bits can exclude an entry; others, such as read-only, are ignored. A search with
// kDosAttrDir admits plain files and directories, but a hidden directory leaves kDosAttrHidden
// over and is rejected.
bool AttrAdmits(uint16_t search, uint16_t attr) {
  uint16_t special = attr & (kDosAttrHidden | kDosAttrSystem | kDosAttrDir | kDosAttrVolume);
  return (special & ~search) == 0;
}

}  // namespace

int DosOpen(const char* path, uint8_t access, uint16_t* handle) {
  DOS_GATE(DosOpen(path, access, handle));
  return OpenOrCreate(path, OpenHow::kOpen, access, 0, handle);
}

int DosCreate(const char* path, uint16_t attr, uint16_t* handle) {
  DOS_GATE(DosCreate(path, attr, handle));
  return OpenOrCreate(path, OpenHow::kCreate, 2, attr, handle);
}

int DosCreateNew(const char* path, uint16_t attr, uint16_t* handle) {
  DOS_GATE(DosCreateNew(path, attr, handle));
  return OpenOrCreate(path, OpenHow::kCreateNew, 2, attr, handle);
}

int DosRead(uint16_t h, void* buf, uint16_t count, uint16_t* done) {
  DOS_GATE(DosRead(h, buf, count, done));
  *done = 0;
  DosOpenFile* e = EntryOf(h);
  if (!e) return 6;
  // Mode 1 is write-only, so reading is refused with 5 (access denied).
  if ((e->access & 7) == 1) return 5;
  // Devices leave here, before the drive check, the kill count and the injected faults, which
  // concern files alone.
  if (e->kind == kDosKindDevice) return DosDeviceRead(e, buf, count, done);
  if (int rc = DosDriveCheck(e->drive, false); rc != 0) return rc;
  DosKillPoint(kDosCallRead);
  // A read fault asks INT 24h, like a drive that is not ready.
  for (int tries = 0;; ++tries) {
    // DosFaultHit is asked again on each retry, so an armed fault keeps failing. The limit on
    // tries ends the loop even if every answer is retry: a limit of 3 would mean one read and
    // three more.
    int rc = DosFaultHit(kDosFaultRead) ? 0x1E : DosDriveOpsOf(e->drive)->read(e, buf, count, done);
    if (rc != 0x1E) return rc;
    if (DosCriticalError(e->drive, kDosCritReadFault, false) != kDosCritRetry || tries >= kDosCritRetries)
      return rc;
  }
}

int DosWrite(uint16_t h, const void* buf, uint16_t count, uint16_t* done) {
  DOS_GATE(DosWrite(h, buf, count, done));
  *done = 0;
  DosOpenFile* e = EntryOf(h);
  if (!e) return 6;
  if ((e->access & 7) == 0) return 5;
  // What the program printed through its C library goes first.
  if (DosStdoutFeeds(DosJft()[h])) DosStdoutFlush();
  if (e->kind == kDosKindDevice) return DosDeviceWrite(e, buf, count, done);
  if (int rc = DosDriveCheck(e->drive, true); rc != 0) return rc;
  DosKillPoint(kDosCallWrite);
  // A full disk is reported as success with *done at 0, so callers must compare *done with count.
  // The count test comes first so that an empty write does not use up one of the calls allowed to
  // succeed.
  if (count > 0 && DosFaultHit(kDosFaultDiskFull)) return 0;
  e->flags = uint16_t(e->flags | kDosFileWritten);
  for (int tries = 0;; ++tries) {
    int rc = DosFaultHit(kDosFaultWrite) ? 0x1D : DosDriveOpsOf(e->drive)->write(e, buf, count, done);
    if (rc != 0x1D) return rc;
    if (DosCriticalError(e->drive, kDosCritWriteFault, true) != kDosCritRetry || tries >= kDosCritRetries)
      return rc;
  }
}

int DosSeek(uint16_t h, int32_t offset, uint8_t whence, uint32_t* pos) {
  DOS_GATE(DosSeek(h, offset, whence, pos));
  *pos = 0;
  DosOpenFile* e = EntryOf(h);
  if (!e) return 6;
  if (whence > 2) return 1;
  // A device has no file position: the seek succeeds and *pos stays 0.
  if (e->kind == kDosKindDevice) return 0;
  return DosDriveOpsOf(e->drive)->seek(e, offset, whence, pos);
}

int DosClose(uint16_t h) {
  DOS_GATE(DosClose(h));
  DosOpenFile* e = EntryOf(h);
  if (!e) return 6;
  // The kill comes before the slot is cleared, so it leaves the handle and its reference in place.
  if (e->kind == kDosKindFile) DosKillPoint(kDosCallClose);
  uint8_t* jft = DosJft();
  int idx = jft[h];
  // The index is saved first because clearing the slot loses it, and Release needs it to find the
  // entry.
  jft[h] = 0xFF;
  return Release(idx, h, true);
}

// Gives up the handle as DosClose does, but passes host_close as false, so the release step for
// the host descriptor is skipped. If this was the last reference, Release still closes the file.
void DosDropHandle(uint16_t h) {
  if (!EntryOf(h)) return;
  uint8_t* jft = DosJft();
  int idx = jft[h];
  jft[h] = 0xFF;
  Release(idx, h, false);
}

// Each slot goes through DosClose, so an entry held by two duplicated handles loses both
// references and is closed at the second. Errors from single closes are dropped.
void DosCloseAll() {
  for (uint16_t h = 0; h < kDosJftSize; ++h)
    if (EntryOf(h)) DosClose(h);
}

// The copy names the same table entry rather than a new one, so state kept in the entry is shared.
// With refs raised from 1 to 2, the file is closed only after both handles are.
int DosDup(uint16_t h, uint16_t* copy) {
  DOS_GATE(DosDup(h, copy));
  DosOpenFile* e = EntryOf(h);
  if (!e) return 6;
  int slot = FreeSlot();
  if (slot < 0) return 4;
  DosJft()[slot] = DosJft()[h];
  e->refs = uint16_t(e->refs + 1);
  *copy = uint16_t(slot);
  return 0;
}

int DosForceDup(uint16_t h, uint16_t target) {
  DOS_GATE(DosForceDup(h, target));
  DosOpenFile* e = EntryOf(h);
  if (!e || target >= kDosJftSize) return 6;
  // This must come before the close below: closing the target would otherwise drop the very entry
  // that is to be copied. If target is already a duplicate of h, refs goes from 2 to 1 and back to
  // 2.
  if (h == target) return 0;
  if (EntryOf(target)) DosClose(target);
  DosJft()[target] = DosJft()[h];
  e->refs = uint16_t(e->refs + 1);
  return 0;
}

int DosDelete(const char* path) {
  DOS_GATE(DosDelete(path));
  uint8_t drive;
  std::string canon;
  int rc = Resolve(path, false, &drive, &canon);
  if (rc != 0) return rc;
  FarPtr hdr;
  uint8_t builtin;
  // A name that belongs to a device cannot be deleted, and 5 is returned without touching the
  // drive.
  if (DosFindDevice(DosCanonLeaf(canon), &hdr, &builtin)) return 5;
  if ((rc = DosDriveCheck(drive, true)) != 0) return rc;
  DosKillPoint(kDosCallDelete);
  MachineNoteProgress();
  return DosDriveOpsOf(drive)->remove(drive, canon);
}

int DosRename(const char* from, const char* to) {
  DOS_GATE(DosRename(from, to));
  uint8_t d;
  std::string c1, c2;
  if (int rc = RenameTarget(from, to, &d, &c1, &c2); rc != 0) return rc;
  DosKillPoint(kDosCallRename);
  return DosDriveOpsOf(d)->rename(d, c1, c2);
}

int DosReplace(const char* from, const char* to) {
  DOS_GATE(DosReplace(from, to));
  uint8_t d;
  std::string c1, c2;
  if (int rc = RenameTarget(from, to, &d, &c1, &c2); rc != 0) return rc;
  const DosDriveOps* ops = DosDriveOpsOf(d);
  if (!ops->replace) return 1;  // a kind that cannot replace in one step
  DosKillPoint(kDosCallRename);
  return ops->replace(d, c1, c2);
}

int DosFcbRename(uint8_t drive, const char from11[11], const char to11[11]) {
  DOS_GATE(DosFcbRename(drive, from11, to11));
  // FCB drive numbers count from 1 with 0 for the current drive, while the kernel counts from 0:
  // drive 3 becomes 2, which is C.
  uint8_t d = drive == 0 ? DosK().cur_drive : uint8_t(drive - 1);
  int rc = DosDriveCheck(d, true);
  if (rc != 0) return rc;
  // One call counts once here, however many files the pattern matches.
  DosKillPoint(kDosCallRename);
  const DosDriveOps* ops = DosDriveOpsOf(d);
  std::string dir = CwdOf(d);
  std::vector<DosDirEntry> entries;
  if ((rc = ops->list(d, dir, &entries)) != 0) return rc;
  char pat[11], tmpl[11];
  for (int i = 0; i < 11; ++i) {
    pat[i] = char(std::toupper(uint8_t(from11[i])));
    tmpl[i] = char(std::toupper(uint8_t(to11[i])));
  }
  int renamed = 0;
  for (const DosDirEntry& e : entries) {
    // Directories, volume labels, hidden and system files are passed over as if they did not
    // match.
    if ((e.attr & (kDosAttrDir | kDosAttrVolume | kDosAttrHidden | kDosAttrSystem)) ||
        !DosMatch11(pat, e.name11))
      continue;
    char new11[11], check[11];
    DosApplyTemplate11(e.name11, tmpl, new11);
    std::string new_name = Dos11ToName(new11);
    // The new name must survive the trip from 11 bytes to text and back unchanged; otherwise it is
    // no valid DOS name. This stops the whole call with 5, and files renamed earlier in the loop
    // keep their new names.
    if (!DosNameTo11(new_name, check, false) || std::memcmp(check, new11, 11) != 0) return 5;
    DosDirEntry existing;
    if (ops->stat(d, DosCanonJoin(dir, new_name), &existing) == 0) return 5;
    if ((rc = ops->rename(d, DosCanonJoin(dir, Dos11ToName(e.name11)),
                          DosCanonJoin(dir, new_name))) != 0)
      return rc;
    ++renamed;
  }
  return renamed ? 0 : 2;
}

int DosGetAttr(const char* path, uint16_t* attr) {
  DOS_GATE(DosGetAttr(path, attr));
  uint8_t drive;
  std::string canon;
  *attr = 0;
  int rc = Resolve(path, false, &drive, &canon);
  if (rc != 0) return rc;
  FarPtr hdr;
  uint8_t builtin;
  // A device name counts as existing with attribute 0, whatever the drive in the path.
  if (DosFindDevice(DosCanonLeaf(canon), &hdr, &builtin)) return 0;
  if ((rc = DosDriveCheck(drive, false)) != 0) return rc;
  DosDirEntry e;
  if ((rc = DosDriveOpsOf(drive)->stat(drive, canon, &e)) != 0) return rc;
  *attr = e.attr;
  return 0;
}

int DosSetAttr(const char* path, uint16_t attr) {
  DOS_GATE(DosSetAttr(path, attr));
  uint8_t drive;
  std::string canon;
  int rc = Target(path, true, &drive, &canon);
  if (rc != 0) return rc;
  return DosDriveOpsOf(drive)->set_attr(drive, canon, attr);
}

// Tests by really opening the file, so it needs a free handle and can return 4, and it counts as
// an open and a close for DosKillPoint.
int DosAccess(const char* path, uint8_t access) {
  uint16_t h;
  int rc = DosOpen(path, access, &h);
  if (rc == 0) DosClose(h);
  return rc;
}

int DosMkdir(const char* path) {
  DOS_GATE(DosMkdir(path));
  uint8_t drive;
  std::string canon;
  int rc = Target(path, true, &drive, &canon);
  if (rc != 0) return rc;
  // The root already exists and cannot be made.
  if (canon == "\\") return 5;
  return DosDriveOpsOf(drive)->mkdir(drive, canon);
}

int DosRmdir(const char* path) {
  DOS_GATE(DosRmdir(path));
  uint8_t drive;
  std::string canon;
  int rc = Target(path, true, &drive, &canon);
  if (rc != 0) return rc;
  // The current directory of the drive named in the path is refused with 0x10, even when that
  // drive is not the current one.
  if (canon == CwdOf(drive) && canon != "\\") return 0x10;
  return DosDriveOpsOf(drive)->rmdir(drive, canon);
}

int DosChdir(const char* path) {
  DOS_GATE(DosChdir(path));
  uint8_t drive;
  std::string canon;
  int rc = Target(path, false, &drive, &canon);
  if (rc != 0) return rc;
  DosDirEntry e;
  // A failed look-up and a name that is a plain file both come back as 3 (path not found).
  if (DosDriveOpsOf(drive)->stat(drive, canon, &e) != 0 || !(e.attr & kDosAttrDir)) return 3;
  char* cwd = DosK().cwd[drive];
  // The old path is cleared first because CwdOf reads up to the first zero. Without this, changing
  // from \GAMES\OLD to \DATA would leave \DATAS\OLD.
  std::memset(cwd, 0, sizeof(DosK().cwd[drive]));
  std::memcpy(cwd, canon.data(), canon.size());
  return 0;
}

int DosGetCwd(uint8_t drive, char out[64]) {
  DOS_GATE(DosGetCwd(drive, out));
  out[0] = 0;
  uint8_t d = drive == 0 ? DosK().cur_drive : uint8_t(drive - 1);
  if (!DosDriveOpsOf(d)) return 0x0F;
  // The leading backslash is left off, so the root gives an empty string and callers such as
  // CurrentDir add it themselves. The copy stops at 63 characters to keep room for the terminator.
  std::string c = CwdOf(d).substr(1);
  std::memcpy(out, c.data(), c.size() < 63 ? c.size() : 63);
  out[c.size() < 63 ? c.size() : 63] = 0;
  return 0;
}

uint8_t DosGetDrive() { return DosK().cur_drive; }

int DosSetDrive(uint8_t drive, uint8_t* logical_drives) {
  DOS_GATE(DosSetDrive(drive, logical_drives));
  // The count is filled in before the drive is checked, so callers get it even when the result is
  // 0x0F. A null pointer skips it.
  if (logical_drives) *logical_drives = DosLogicalDrives();
  if (!DosDriveOpsOf(drive)) return 0x0F;
  DosK().cur_drive = drive;
  return 0;
}

int DosFreeSpace(uint8_t drive, uint16_t* sectors_per_cluster, uint16_t* free_clusters,
                 uint16_t* bytes_per_sector, uint16_t* total_clusters) {
  DOS_GATE(DosFreeSpace(drive, sectors_per_cluster, free_clusters, bytes_per_sector, total_clusters));
  uint8_t d = drive == 0 ? DosK().cur_drive : uint8_t(drive - 1);
  int rc = DosDriveCheck(d, false);
  if (rc != 0) return rc;
  DosFreeSpaceInfo info;
  if ((rc = DosDriveOpsOf(d)->free_space(d, &info)) != 0) return rc;
  *sectors_per_cluster = info.sectors_per_cluster;
  *free_clusters = info.free_clusters;
  *bytes_per_sector = info.bytes_per_sector;
  *total_clusters = info.total_clusters;
  return 0;
}

int DosGetFileTime(uint16_t h, uint16_t* time, uint16_t* date) {
  DOS_GATE(DosGetFileTime(h, time, date));
  *time = *date = 0;
  DosOpenFile* e = EntryOf(h);
  if (!e) return 6;
  if (e->kind == kDosKindDevice) return 0;
  return DosDriveOpsOf(e->drive)->get_time(e, time, date);
}

int DosSetFileTime(uint16_t h, uint16_t time, uint16_t date) {
  DOS_GATE(DosSetFileTime(h, time, date));
  DosOpenFile* e = EntryOf(h);
  if (!e) return 6;
  if (e->kind == kDosKindDevice) return 0;
  e->flags = uint16_t(e->flags | kDosFileTimeSet);
  return DosDriveOpsOf(e->drive)->set_time(e, time, date);
}

int DosFindFirst(const char* pattern, uint16_t attr, DosDta* dta) {
  DOS_GATE(DosFindFirst(pattern, attr, dta));
  uint8_t drive;
  std::string canon;
  int rc = Resolve(pattern, true, &drive, &canon);
  if (rc != 0) return rc;
  // The root itself has no leaf to search for, so the answer is 0x12 (no more files).
  if (canon == "\\") return 0x12;
  char pat[11];
  if (!DosNameTo11(DosCanonLeaf(canon), pat, true)) return 3;
  if ((rc = DosDriveCheck(drive, false)) != 0) return rc;
  std::string dir = DosCanonDir(canon);
  std::vector<DosDirEntry> entries;
  if ((rc = DosDriveOpsOf(drive)->list(drive, dir, &entries)) != 0) return 3;
  DosKernel& k = DosK();
  uint32_t serial = k.find_serial + 1;
  k.find_serial = serial;
  // Slots are reused in turn, so a new search can take the slot of an old one that never finished.
  // The serial stored in both slot and DTA lets DosFindNext notice that.
  int slot_no = int(serial % kDosFindSlots);
  DosFindSlot& slot = k.finds[slot_no];
  std::memset(&slot, 0, sizeof(slot));
  slot.serial = serial;
  slot.drive = drive;
  slot.used = 1;
  std::memcpy(slot.dir, dir.data(), dir.size());
  // The search state in the DTA: byte 0 drive, 1-11 pattern, 12 attributes, 13-14 index of the
  // next entry to look at, 15 slot, 16-19 serial. It ends before byte 21, where FillDta starts to
  // write results.
  uint8_t* b = dta->bytes;
  std::memset(b, 0, sizeof(dta->bytes));
  b[0] = drive;
  std::memcpy(b + 1, pat, 11);
  b[12] = uint8_t(attr);
  Put16(b + 13, 0);
  b[15] = uint8_t(slot_no);
  Put32(b + 16, serial);
  FindListing& l = g_listings[serial % 4];
  l.serial = serial;
  l.entries = std::move(entries);
  // The first match is found by the same code as later ones, from index 0. A pattern that matches
  // nothing therefore returns 0x12, not 2.
  return DosFindNext(dta);
}

int DosFindNext(DosDta* dta) {
  DOS_GATE(DosFindNext(dta));
  uint8_t* b = dta->bytes;
  int slot_no = b[15];
  if (slot_no >= kDosFindSlots) return 0x12;
  DosFindSlot& slot = DosK().finds[slot_no];
  // Refuses a DTA whose slot has since gone to another search.
  if (!slot.used || slot.serial != Get32(b + 16)) return 0x12;
  uint8_t drive = slot.drive;
  if (int rc = DosDriveCheck(drive, false); rc != 0) return rc;
  std::string dir(slot.dir, strnlen(slot.dir, sizeof(slot.dir)));
  std::vector<DosDirEntry> fresh;
  FindListing* cached = ListingFor(slot.serial);
  // Without a cached listing the directory is read afresh, and the saved index is then applied to
  // its present contents.
  if (!cached && DosDriveOpsOf(drive)->list(drive, dir, &fresh) != 0) return 0x12;
  const std::vector<DosDirEntry>& entries = cached ? cached->entries : fresh;
  char pat[11];
  std::memcpy(pat, b + 1, 11);
  uint16_t attr = b[12];
  for (size_t i = Get16(b + 13); i < entries.size(); ++i) {
    const DosDirEntry& e = entries[i];
    if (!DosMatch11(pat, e.name11) || !AttrAdmits(attr, e.attr)) continue;
    // The index after the match is saved: a match at 4 stores 5, where the next call resumes.
    Put16(b + 13, uint16_t(i + 1));
    FillDta(dta, e);
    return 0;
  }
  Put16(b + 13, uint16_t(entries.size()));
  return 0x12;
}

int DosFullPath(const char* path, std::string* full) {
  uint8_t drive;
  std::string canon;
  // Wildcards are allowed, and neither the drive nor the existence of the file is checked: the
  // result is only the path in full form.
  int rc = Resolve(path, true, &drive, &canon);
  if (rc != 0) return rc;
  *full = std::string(1, char('A' + drive)) + ":" + canon;
  return 0;
}

bool DosIsDir(const char* path) {
  uint16_t attr;
  uint8_t drive;
  std::string canon;
  if (Resolve(path, false, &drive, &canon) != 0) return false;
  // The root is answered by the state of its drive alone, without asking for its attributes.
  if (canon == "\\") return DosDriveCheck(drive, false) == 0;
  return DosGetAttr(path, &attr) == 0 && (attr & kDosAttrDir);
}

int DosHandleInfo(uint16_t h, uint16_t* info) {
  DosOpenFile* e = EntryOf(h);
  if (!e) return 6;
  // For a file the value is the drive number plus 0x40 while nothing has been written: a file on C
  // (drive 2) gives 0x42, and 0x02 after a write.
  if (e->kind == kDosKindFile) {
    *info = uint16_t(e->drive | ((e->flags & kDosFileWritten) ? 0 : 0x40));
    return 0;
  }
  // Bit 0x80 marks a device. With the bits added below, NUL gives 0xC4, the console 0xD3 and its
  // error entry 0xD2, before the 0x4000 that a header with the IOCTL attribute adds.
  uint16_t v = 0x80 | 0x40;
  switch (e->device) {
    case kDosDevNul: v |= 0x04; break;
    case kDosDevCon: v |= 0x13; break;
    case kDosDevConErr: v |= 0x12; break;
    default: break;
  }
  uint16_t attr = ArenaAt<DosDeviceHeader>(Linear(MakeFar(e->dev_seg, e->dev_off)))->attr;
  if (attr & kDosDevAttrIoctl) v |= 0x4000;
  *info = v;
  return 0;
}

int DosHandleSft(uint16_t h) {
  if (!EntryOf(h)) return -1;
  return DosJft()[h];
}

int DosHandleHostFd(uint16_t h) {
  DosOpenFile* e = EntryOf(h);
  if (!e) return -1;
  if (e->kind == kDosKindFile) return e->host_fd;
  // Console handles 0 and 1 map to the host descriptors of the same number; any other handle on
  // this entry, such as a duplicate in slot 5, goes to 1.
  if (e->device == kDosDevCon) return h <= 1 ? h : 1;
  if (e->device == kDosDevConErr) return 2;
  return -1;
}

void DosSftBoot() {
  const struct {
    uint8_t device;
    uint32_t header;
    const char* name;
  } std_entries[] = {
      {kDosDevCon, kDosConLinear, "CON        "},
      {kDosDevConErr, kDosConLinear, "CON        "},
      {kDosDevAux, kDosAuxLinear, "AUX        "},
      {kDosDevPrn, kDosPrnLinear, "PRN        "},
  };
  for (int i = 0; i < 4; ++i) {
    DosOpenFile* e = DosSft(i);
    std::memset(e, 0, sizeof(DosOpenFile));
    // This reference belongs to the table itself and is the one Release never takes away.
    e->refs = 1;
    e->kind = kDosKindDevice;
    e->device = std_entries[i].device;
    e->access = 2;
    e->drive = 0xFF;
    e->host_fd = -1;
    e->flags = kDosFileSystem;
    FarPtr hdr = FarFromLinear(std_entries[i].header);
    e->dev_off = hdr.off;
    e->dev_seg = hdr.seg;
    std::memcpy(e->name11, std_entries[i].name, 11);
  }
}

// Handles 0 and 1 share entry 0, and handles 2, 3 and 4 use entries 1, 2 and 3. DosSftBoot must
// have run before, as it resets the counts raised here: straight after it, entry 0 goes from 1 to
// 3 and the others to 2.
void DosStandardJft(uint8_t jft[20]) {
  std::memset(jft, 0xFF, 20);
  const uint8_t std_map[5] = {0, 0, 1, 2, 3};
  for (int i = 0; i < 5; ++i) {
    jft[i] = std_map[i];
    DosSft(std_map[i])->refs = uint16_t(DosSft(std_map[i])->refs + 1);
  }
}
