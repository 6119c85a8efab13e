// The system header: the 704-byte record at the start of the record area of
// the shared state "NkFiles!" (records 0-87, logical page 11), which every
// program copies into its own memory at start. The preparer writes it;
// this system reads the fields named here (the words between them belong
// to the preparer).
//
//   OFFSET   SIZE DESCRIPTION
//   00h      2    software interrupt B of the resident video driver
//   02h      2    board transfer port 2
//   04h      2    board transfer port 1
//   06h      2    board transfer port 4
//   08h      2    board I/O port whose bit 0 selects the interrupt (1: IRQ 11)
//   0Ah      2    display variant word
//   0Ch      2    1: the board has the display register block at FC0000h
//   10h      2    non-zero: single-monitor layout
//   12h      2    output set-up wanted at display start and reset
//   26h      2    1: the system runs at 25 frames a second
//   28h      2    non-zero: 25-frame material paced without 5-to-6 ticks
//   2Ah      2    frames a second (25 or 30)
//   2Ch      2    frames per ten seconds
//   2Eh      4    frames per minute
//   32h      4    frames per ten minutes
//   36h      4    frames per hour
//   3Ah      4    frames per ten hours
//   46h      2    non-zero: stream buffers are in EMS
//   48h      2    EMS handle of the stream buffers
//   4Eh      4    linear byte offset of the first stream buffer in it
//   52h      2    logical page of the first stream buffer
//   54h      2    pages per video stream buffer
//   5Ah      1    first control-device character
//   5Bh      1    second control-device character
//   5Eh      4    start time code of the control device
//   62h      4    user bits of the control device
//   66h      2    control-device mode (5 = on)
//   68h      2    serial port base address
//   7Ah      2    serial port that uses the second calibrated time-out
//   9Eh      2    number of audio tracks
//   A0h      2    bytes of each audio block upload
//   BEh      2    QVF export algorithm
//   C0h-10Fh      export rows: row r, column c at C0h + 8r + 2c (below);
//                 10Ch the estimated bytes a frame (32 bits)
//   C8h      2    display-mode word (the same word as export row 1, column 0)
//   110h     2    display-mode word
//   114h     2    display-mode word
//   118h     1    display-mode flags (bit 0)
//   124h-134h     the display-list area: 124h/126h the routine-entry array
//                 (board address), 128h its count, 12Ah its first entry,
//                 12Ch the run entry, 12Eh/130h the list area's start and
//                 132h/134h its last byte (word pairs low word first)
//   166h-1D0h     board addresses of display-processor routines and work
//                 areas (word pairs)
//   1DEh     16   system directory name
//   1EEh     16   job directory name
//   1FEh     4    optical drive mask (bit n: drive 'A' + n), two words
//   202h     1    drive letter for new still and effect files
//   203h     1    side of the video monitor ('R' right)
//   204h     2    offset of the video-monitor picture for the mouse
//   208h-20Ch     mouse settings (three words)
//   210h, 212h    play-mode picture position
//   256h + d 1    access method of drive d (0 = A:): 'a' ABIOS, 'm' AT disk,
//                 'o'-'t' SCSI adapter 0-5, 'x' not used
//   270h + d 1    unit of drive d for its method
//   28Ah + d 1    partition number of drive d
//   2A4h     12   six words, SCSI adapters 0-5: non-zero for one in use
#pragma once
#include <cstdint>

#include "platform/machine/le.h"

constexpr uint32_t kSysHeaderSize = 704;
constexpr int kSysDrives = 26;  // drive tables: one byte a drive letter

constexpr uint16_t kShVideoInt = 0x00;
constexpr uint16_t kShPort2 = 0x02;
constexpr uint16_t kShPort1 = 0x04;
constexpr uint16_t kShPort4 = 0x06;
constexpr uint16_t kShIrqPort = 0x08;
constexpr uint16_t kShDisplayVariant = 0x0A;
constexpr uint16_t kShDisplayBlock = 0x0C;
constexpr uint16_t kShSingleMonitor = 0x10;
constexpr uint16_t kShOutputSetup = 0x12;
constexpr uint16_t kShRate25 = 0x26;
constexpr uint16_t kShNoPulldown = 0x28;
constexpr uint16_t kShFps = 0x2A;
constexpr uint16_t kShFramesTenSeconds = 0x2C;
constexpr uint16_t kShFramesMinute = 0x2E;
constexpr uint16_t kShFramesTenMinutes = 0x32;
constexpr uint16_t kShFramesHour = 0x36;
constexpr uint16_t kShFramesTenHours = 0x3A;
constexpr uint16_t kShBuffersInEms = 0x46;
constexpr uint16_t kShBufferHandle = 0x48;
constexpr uint16_t kShBufferOffset = 0x4E;
constexpr uint16_t kShBufferPage = 0x52;
constexpr uint16_t kShVideoBufferPages = 0x54;
constexpr uint16_t kShDeviceChar1 = 0x5A;
constexpr uint16_t kShDeviceChar2 = 0x5B;
constexpr uint16_t kShDeviceStartTc = 0x5E;
constexpr uint16_t kShDeviceUserBits = 0x62;
constexpr uint16_t kShDeviceMode = 0x66;
constexpr uint16_t kShSerialPort = 0x68;
constexpr uint16_t kShSerialPortSlow = 0x7A;
constexpr uint16_t kShAudioTracks = 0x9E;
constexpr uint16_t kShAudioUpload = 0xA0;
constexpr uint16_t kShExportQvfAlgorithm = 0xBE;
constexpr uint16_t kShExportRows = 0xC0;
constexpr uint16_t kShExportRowBytes = 8;
constexpr uint16_t kShExportBytesPerFrame = 0x10C;  // 32 bits
constexpr uint16_t kShExportEnd = 0x110;            // first byte after the block
constexpr uint16_t kShDisplayMode = 0xC8;
constexpr uint16_t kShDisplayMode2 = 0x110;
constexpr uint16_t kShDisplayMode3 = 0x114;
constexpr uint16_t kShDisplayFlags = 0x118;
constexpr uint16_t kShListArea = 0x124;       // to 134h
constexpr uint16_t kShRoutineEntries = 0x124;  // 32 bits
constexpr uint16_t kShRoutineEntryCount = 0x128;
constexpr uint16_t kShRoutineEntryFirst = 0x12A;
constexpr uint16_t kShRunEntry = 0x12C;
constexpr uint16_t kShListStart = 0x12E;  // 32 bits
constexpr uint16_t kShListEnd = 0x132;    // 32 bits: the last byte
constexpr uint16_t kShListAreaEnd = 0x136;
constexpr uint16_t kShRoutines = 0x166;       // to 1D0h
constexpr uint16_t kShRoutinesEnd = 0x1D2;
constexpr uint16_t kShSystemDir = 0x1DE;
constexpr uint16_t kShJobDir = 0x1EE;
constexpr uint16_t kShDirSize = 16;
constexpr uint16_t kShOpticalMask = 0x1FE;  // 32 bits (two words)
constexpr uint16_t kShNewFileDrive = 0x202;
constexpr uint16_t kShMonitorSide = 0x203;
constexpr uint16_t kShMonitorOffset = 0x204;
constexpr uint16_t kShMouse = 0x208;  // three words
constexpr uint16_t kShPlayPictureX = 0x210;
constexpr uint16_t kShPlayPictureY = 0x212;
constexpr uint16_t kShDriveMethod = 0x256;
constexpr uint16_t kShDriveUnit = 0x270;
constexpr uint16_t kShDrivePartition = 0x28A;
constexpr uint16_t kShScsiAdapters = 0x2A4;
constexpr int kShScsiAdapterCount = 6;

// The rows of the export block (Part of the shell's export dialogs): each
// row holds one field for four columns.
enum ShExportRow : uint16_t {
  kExportAlgorithm = 0,
  kExportXSize = 1,
  kExportYSize = 2,
  kExportRefInterval = 3,
  kExportResFlags = 4,
  kExportIntraQuant = 5,
  kExportInterQuant = 6,
  kExportSizeLimit = 7,
};
constexpr uint16_t ShExportWord(uint16_t row, uint16_t column) {
  return uint16_t(kShExportRows + kShExportRowBytes * row + 2 * column);
}
static_assert(ShExportWord(kExportAlgorithm, 3) == 0xC6 && ShExportWord(kExportXSize, 0) == 0xC8 &&
              ShExportWord(kExportYSize, 3) == 0xD6 && ShExportWord(kExportResFlags, 3) == 0xE6 &&
              ShExportWord(kExportSizeLimit, 3) == 0xFE);
static_assert(kShDriveMethod + kSysDrives == kShDriveUnit && kShDriveUnit + kSysDrives == kShDrivePartition &&
              kShDrivePartition + kSysDrives == kShScsiAdapters &&
              kShScsiAdapters + 2 * kShScsiAdapterCount <= kSysHeaderSize);

// A header image with typed reads and writes of its fields.
struct SysHeader {
  uint8_t bytes[kSysHeaderSize];

  uint16_t Word(uint16_t off) const { return Get16(bytes + off); }
  int16_t SWord(uint16_t off) const { return int16_t(Get16(bytes + off)); }
  uint32_t Dword(uint16_t off) const { return Get32(bytes + off); }
  uint8_t Byte(uint16_t off) const { return bytes[off]; }
  void SetWord(uint16_t off, uint16_t v) { Put16(bytes + off, v); }
  void SetDword(uint16_t off, uint32_t v) { Put32(bytes + off, v); }
  void SetByte(uint16_t off, uint8_t v) { bytes[off] = v; }

  // The drive tables, by drive index (0 = A:).
  char DriveMethod(int d) const { return char(bytes[kShDriveMethod + d]); }
  uint8_t DriveUnit(int d) const { return bytes[kShDriveUnit + d]; }
  uint8_t DrivePartition(int d) const { return bytes[kShDrivePartition + d]; }
};
static_assert(sizeof(SysHeader) == kSysHeaderSize && alignof(SysHeader) == 1);

// Access-method letters of the drive table.
constexpr char kMethodAbios = 'a';
constexpr char kMethodAt = 'm';
constexpr char kMethodScsiFirst = 'o';  // adapter 0
constexpr char kMethodScsiLast = 't';   // adapter 5
constexpr char kMethodNone = 'x';
inline bool IsScsiMethod(char m) { return m >= kMethodScsiFirst && m <= kMethodScsiLast; }
