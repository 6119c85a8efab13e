// The low-level services of the toolkit: BIOS time and the speaker, DOS
// finds, paths and whole-file reads and writes, and small string helpers.
#pragma once
#include <cstdint>

#include "platform/machine/arena.h"

constexpr uint32_t kSysTicksPerDay = 1573040;
constexpr int kSysPathBufferSize = 246;

// BIOS and speaker.
// The BIOS tick count plus one day for every midnight seen by any read
// since the program started: it never runs backwards.
uint32_t SysTicks();
void SysWaitTicks(uint32_t n);
// Frequencies below 19 Hz sound at 19 Hz (the divisor must fit 16 bits).
void SysSpeakerTone(uint16_t frequency);
void SysSpeakerOn();
void SysSpeakerOff();
void SysBeep();

// DOS and strings.
const char* SysFileNamePart(const char* path);
// The name found (in the private find record), or null.
const char* SysFindFirst(const char* pattern);
const char* SysFindNext();
// The 43-byte find record of the last find.
const uint8_t* SysFindRecord();
int32_t SysFileSize(const char* path);
int SysCountFiles(const char* pattern);
FarPtr SysPspPtr();
FarPtr SysEnvPtr();
// The path buffer: "D:\DIR" of the current drive.
const char* SysCurrentDir();
// The value after "PATH=" in the environment, or null.
const char* SysFindPathVar();
// Copies the element at `position` up to the next ';' into the path buffer
// (an element that does not fit leaves the buffer empty) and returns the
// position after the ';', or null at the end of the list.
const char* SysNextPathElement(const char* position);
// The path buffer with the full path of the first match of `name`: the
// current directory, then each PATH element that fits; null when none.
const char* SysSearchPath(const char* name);
const char* SysPathBuffer();
char* SysStrEnd(char* s);
char* SysStrCopyEnd(const char* source, char* target);
FarPtr SysNormalizePtr(FarPtr p);
// 0 read, 1 absent or empty, 2 cannot be opened, 3 a read failed. The
// buffer must hold the whole file.
int SysLoadFile(const char* path, uint8_t* buffer);
// 0 written, 2 cannot be created, 3 a write failed.
int SysSaveFile(const char* path, const uint8_t* buffer, uint32_t length);
void SysSortStrings(const char** strings, int n);
