// DOS files and directories: the typed procedures behind INT 21h, which the
// platform's own libraries also call directly.
//
// Paths are DOS paths ("C:\JOB\A.DBF", relative to the current drive and
// its current directory; '/' is accepted). Results are 0 or a DOS error
// code: 2 file not found, 3 path not found, 4 too many open files, 5 access
// denied, 6 invalid handle, 8 not enough memory, 0x0F invalid drive, 0x10
// removing the current directory, 0x11 not the same drive, 0x12 no more
// files, 0x15 drive not ready, 0x1D write fault, 0x1E read fault, 0x50 file
// exists. They need an attached machine with a running program.
#pragma once
#include <cstdint>
#include <string>

int DosOpen(const char* path, uint8_t access /*0 read 1 write 2 read-write, | sharing bits*/,
            uint16_t* handle);
int DosCreate(const char* path, uint16_t attr, uint16_t* handle);     // create or truncate (3Ch)
int DosCreateNew(const char* path, uint16_t attr, uint16_t* handle);  // 0x50 if it exists (5Bh)
int DosRead(uint16_t h, void* buf, uint16_t count, uint16_t* done);   // short at end of file
int DosWrite(uint16_t h, const void* buf, uint16_t count, uint16_t* done);  // short = disk full
int DosSeek(uint16_t h, int32_t offset, uint8_t whence /*0 1 2*/, uint32_t* pos);
int DosClose(uint16_t h);
int DosDup(uint16_t h, uint16_t* copy);        // 45h
int DosForceDup(uint16_t h, uint16_t target);  // 46h: target closed first, then names h's file
int DosDelete(const char* path);
int DosRename(const char* from, const char* to);
// Gives file `from` the name `to` in one step, replacing the file of that
// name when there is one: at every point at which the program may be
// stopped, `to` names the old file or the new one, never none (a rename
// over the old file on host drives; on image drives the directory entry
// is switched to the new file before the old one's clusters are freed).
// Both on one drive. 0, 2 (`from` missing), 3, 5 (`from` is no plain
// file, or `to` is a directory or read-only), 0x11 (two drives), 1 (a
// drive kind that cannot replace).
int DosReplace(const char* from, const char* to);
// FCB rename (17h): current directory of the drive only, 11-character
// blank-padded names; '?' in the source matches, '?' in the target keeps
// the source's character. Fails (2) when no source matches, (5) when a
// target exists.
int DosFcbRename(uint8_t drive /*0 default, 1 A:*/, const char from11[11], const char to11[11]);
int DosGetAttr(const char* path, uint16_t* attr);
int DosSetAttr(const char* path, uint16_t attr);
// Access test (the support layer's read-and-write test): 0 when the file
// exists and could be opened with `access`.
int DosAccess(const char* path, uint8_t access);
int DosMkdir(const char* path);
int DosRmdir(const char* path);
int DosChdir(const char* path);
int DosGetCwd(uint8_t drive /*0 default*/, char out[64]);  // without drive and leading backslash
uint8_t DosGetDrive();                                      // 0 = A:
int DosSetDrive(uint8_t drive /*0 = A:*/, uint8_t* logical_drives);
int DosFreeSpace(uint8_t drive /*0 default*/, uint16_t* sectors_per_cluster,
                 uint16_t* free_clusters, uint16_t* bytes_per_sector, uint16_t* total_clusters);
int DosGetFileTime(uint16_t h, uint16_t* time, uint16_t* date);
int DosSetFileTime(uint16_t h, uint16_t time, uint16_t date);

// The 43-byte find record: bytes 0-20 the search state, attribute at 21,
// time 22, date 24, size 26, upper-case name at 30 (zero-terminated).
struct DosDta {
  uint8_t bytes[43];
};
// Finds the first entry matching `pattern` ("C:\JOB\*.DBF", "UNDO??"):
// normal files, plus hidden, system and directories when `attr` asks for
// them; entries come in the directory's fixed order. 0, 2 or 0x12 (no match),
// 3 (no such directory).
int DosFindFirst(const char* pattern, uint16_t attr, DosDta* dta);
int DosFindNext(DosDta* dta);  // 0 or 0x12

// Full DOS path of `path` ("C:\JOB\A.DBF"): 0 or an error.
int DosFullPath(const char* path, std::string* full);
// True when `path` names an existing directory.
bool DosIsDir(const char* path);

// Handle details for IOCTL and the runtime layer.
// Device information word of 4400h.
int DosHandleInfo(uint16_t h, uint16_t* info);
// The system file table index behind handle h, or -1.
int DosHandleSft(uint16_t h);
// The host descriptor behind handle h (a host-directory file, or the host
// descriptor that a console handle uses), or -1.
int DosHandleHostFd(uint16_t h);
// Closes every handle of the running program (program end).
void DosCloseAll();
// The running program drops handle slot `h` without closing its file on the
// host (its successor of an overlay exec keeps the descriptors).
void DosDropHandle(uint16_t h);
// SFT entries for the standard devices, made at boot (CON, CON for the error
// stream, AUX, PRN); the JFT of a program started from outside points at
// them.
void DosSftBoot();
void DosStandardJft(uint8_t jft[20]);
