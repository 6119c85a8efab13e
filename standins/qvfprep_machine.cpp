// The preparer's view of the machine (see qvfprep_machine.h).
#include "standins/qvfprep_machine.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/znv_board.h"
#include "platform/board/board.h"
#include "platform/disk/disk.h"
#include "platform/disk/disk_units.h"
#include "platform/disk/partition.h"
#include "platform/machine/ini.h"
#include "platform/machine/machine.h"
#include "platform/serial/serial.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(uint8_t(c)));
  return s;
}

// Strips spaces and tabs at both ends. A string of nothing else has no first character to keep and
// gives the empty string, so b - a + 1 is only worked out with both ends found.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
  return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// The frame-rate words of the header at `fps`.
void Rates(SysHeader* h, int fps) {
  bool pal = fps == 25;
  h->SetWord(kShRate25, pal ? 1 : 0);
  h->SetWord(kShNoPulldown, pal ? 1 : 0);
  h->SetWord(kShFps, uint16_t(fps));
  h->SetWord(kShFramesTenSeconds, uint16_t(10 * fps));
  // From here the counts need doublewords: at 30 fps an hour is 108000 frames and ten hours
  // 1080000, past the 65535 a word holds, while ten seconds above is only 300.
  h->SetDword(kShFramesMinute, 60u * fps);
  h->SetDword(kShFramesTenMinutes, 600u * fps);
  h->SetDword(kShFramesHour, 3600u * fps);
  h->SetDword(kShFramesTenHours, 36000u * fps);
}

// The export block: column 1 for the effect renderer, column 3 the "High"
// preset of the export dialogs; row 7 (F8h-FEh) the renderer's copy
// lengths in columns 0-2 and the export size limit in column 3.
void Export(SysHeader* h) {
  h->SetWord(kShExportQvfAlgorithm, 201);
  h->SetWord(ShExportWord(kExportAlgorithm, 1), kPrepRenderAlgorithm);
  h->SetWord(ShExportWord(kExportXSize, 1), 256);
  h->SetWord(ShExportWord(kExportYSize, 1), 240);
  h->SetWord(ShExportWord(kExportRefInterval, 1), kPrepRenderPeriod);
  h->SetWord(ShExportWord(kExportAlgorithm, 3), 201);
  h->SetWord(ShExportWord(kExportXSize, 3), 256);
  h->SetWord(ShExportWord(kExportYSize, 3), 240);
  h->SetWord(ShExportWord(kExportRefInterval, 3), 1);
  h->SetWord(ShExportWord(kExportResFlags, 3), 0);
  h->SetWord(ShExportWord(kExportIntraQuant, 3), 0);
  h->SetWord(ShExportWord(kExportInterQuant, 3), 0);
  h->SetWord(ShExportWord(kExportSizeLimit, 3), 32600);
  for (uint16_t c = 0; c < 3; ++c) h->SetWord(ShExportWord(kExportSizeLimit, c), kPrepCopyLength);
  h->SetDword(kShExportBytesPerFrame, 20000);  // X 256, flags 0: 5000 x 4
  // Export row 1, column 0 is the display-mode word (C8h).
  h->SetWord(ShExportWord(kExportXSize, 0), 256);
}

}  // namespace

// Starts from the defaults and stops at the first bad value, so after false *out may hold a mix of
// read and default settings and is not for use.
bool PrepReadSettings(PrepSettings* out, std::string* error) {
  *out = PrepSettings{};
  const IniFile& ini = MachineIni();
  std::string buffers = Lower(Trim(IniGet(ini, "qvfprep", "stream_buffers", "host")));
  if (buffers != "host" && buffers != "ems") {
    *error = "[qvfprep] stream_buffers is host or ems";
    return false;
  }
  out->ems_buffers = buffers == "ems";
  int64_t pages = 4;
  if (!IniGetInt(ini, "qvfprep", "video_buffer_pages", 4, &pages, error)) return false;
  // Checked while still 64 bits wide: narrowed first, 65537 would turn into 1 and pass.
  if (pages < 1 || pages > 8) {
    *error = "[qvfprep] video_buffer_pages is 1-8";
    return false;
  }
  out->video_buffer_pages = uint16_t(pages);
  for (char c : IniGet(ini, "qvfprep", "optical", "")) {
    // Blanks and commas only separate, so "D, e" sets bits 3 and 4 (18h), and a letter given twice
    // sets its bit once.
    if (c == ' ' || c == ',') continue;
    if (!std::isalpha(uint8_t(c))) {
      *error = "[qvfprep] optical is drive letters";
      return false;
    }
    out->optical_mask |= 1u << (std::toupper(uint8_t(c)) - 'A');
  }
  return true;
}

// Here n is 0 for a disk without a table, 1-4 for a slot of the table and 5 upwards for a logical
// drive. Slots 3 and 4 always give -1, and slot 2 is reached only behind a hidden slot 1.
int PrepMapperPartition(const uint8_t* mbr, int n) {
  auto type = [&](int slot) { return mbr[kPartTableOffset + 16 * (slot - 1) + 4]; };
  // Without the 55h AAh signature the sector is no partition table, so both types count as 0
  // instead of being taken from whatever bytes lie there.
  bool signed_table = mbr[0x1FE] == 0x55 && mbr[0x1FF] == 0xAA;
  uint8_t t1 = signed_table ? type(1) : 0, t2 = signed_table ? type(2) : 0;
  auto primary = [](uint8_t t) { return t != kPartEmpty && t != kPartExtended && t != kPartHidden; };
  if (n == 0) return t1 == kPartEmpty ? 0 : -1;            // no table: the volume at sector 0
  if (n == 1) return primary(t1) ? 0 : -1;
  if (n == 2 && t1 == kPartHidden) return primary(t2) ? 0 : -1;  // entry 2 read in place of entry 1
  if (n >= 5) {
    int k = n - 4;  // the logical drive's place in the chain
    // With no primary partition in front the logical drives count from 0, so n = 5 gives 0; behind
    // a primary one, below, the same drive gives 1 because the primary holds 0.
    if (t1 == kPartExtended || (t1 == kPartHidden && t2 == kPartExtended)) return k - 1;
    if (primary(t1) && t2 == kPartExtended) return k;
  }
  return -1;
}

// Finds the controller holding the drive's disk by comparing unit pointers, then turns the
// partition number into the mapper's. A result with kMethodNone means the drive is unusable,
// logged or not, and PrepMachineHeader passes over it.
PrepDrive PrepDriveOf(int d, std::vector<std::string>* log) {
  PrepDrive out;
  int n = 0;
  DiskUnit* u = DiskDriveImage(uint8_t(d), &n);
  if (!u) return out;  // host drives and drives not there
  std::string disk = u->name;
  char letter = char('A' + d);
  // Returns a fresh entry instead of out, which may already hold a method and unit by then.
  auto refuse = [&](const std::string& why) {
    if (log) log->push_back(std::string(1, letter) + ": not used: " + why);
    return PrepDrive{};
  };
  // The tests on out.method in these loops end the search at the first match, so a disk is looked
  // for on ABIOS, then AT, then SCSI.
  for (int k = 0; k < kAbiosUnits && out.method == kMethodNone; ++k)
    if (DiskAbios(k) == u) out = PrepDrive{kMethodAbios, uint8_t(k), 0};
  for (int k = 0; k < 2 && out.method == kMethodNone; ++k)
    if (DiskAt(k) == u) out = PrepDrive{kMethodAt, uint8_t(k), 0};
  for (int a = 0; a < kScsiAdapters && out.method == kMethodNone; ++a)
    for (int t = 0; t < kScsiTargets && out.method == kMethodNone; ++t)
      if (DiskScsi(a, t) == u) out = PrepDrive{char(kMethodScsiFirst + a), uint8_t(t), 0};
  if (out.method == kMethodNone) return refuse("disk " + disk + " hangs on no controller");
  std::vector<uint8_t> sector(u->img.geo.sector_size, 0);
  if (DiskImageRead(u->img, 0, 1, sector.data()) != 0) return refuse("its disk cannot be read");
  int p = PrepMapperPartition(sector.data(), n);
  if (p < 0) return refuse("partition " + std::to_string(n) + " of " + disk + " is a layout the mapper cannot reach");
  out.partition = uint8_t(p);
  return out;
}

// The memset comes first, so a field that nothing sets is 0, and whatever the caller adds must be
// written after this call.
void PrepMachineHeader(SysHeader* h, const PrepSettings& s, std::vector<std::string>* log) {
  std::memset(h->bytes, 0, kSysHeaderSize);
  BoardConfig c = BoardPresent(0) ? BoardGetConfig(0) : BoardConfig{};
  int b = ZnvGetSwIntBase();
  if (b >= 0 && c.present) {
    BoardTransferPorts p = BoardPorts(0);
    h->SetWord(kShVideoInt, uint16_t(b));
    h->SetWord(kShPort2, p.port2);
    h->SetWord(kShPort1, p.port1);
    h->SetWord(kShPort4, p.port4);
    h->SetWord(kShIrqPort, uint16_t(c.port + kPortIrq));
    uint32_t variant = 2;
    VramIntInfo(kVramInfoVariant, &variant);
    h->SetWord(kShDisplayVariant, uint16_t(variant));
    h->SetWord(kShDisplayBlock, c.display_block ? 1 : 0);
    h->SetWord(kShSingleMonitor, c.single_monitor ? 1 : 0);
  } else if (log) {
    log->push_back("no board: its fields stay 0");
  }
  h->SetWord(kShOutputSetup, 0);
  Rates(h, c.present && c.fps == 25 ? 25 : 30);
  TimecodeConfig tc;
  std::string err;
  if (!TimecodeReadConfig(MachineIni(), &tc, &err)) {
    if (log) log->push_back("time-code device off: " + err);
    // Drops whatever the failed read had filled in, so the fields below come from the defaults
    // alone.
    tc = TimecodeConfig{};
  }
  h->SetByte(kShDeviceChar1, uint8_t(tc.char1));
  h->SetByte(kShDeviceChar2, uint8_t(tc.char2));
  h->SetDword(kShDeviceStartTc, tc.start_bcd);
  h->SetDword(kShDeviceUserBits, tc.user_bits);
  h->SetWord(kShDeviceMode, tc.enabled ? 5 : 0);
  h->SetWord(kShSerialPort, tc.port);
  h->SetWord(kShSerialPortSlow, tc.port);
  h->SetWord(kShAudioTracks, kPrepAudioTracks);
  h->SetWord(kShAudioUpload, kPrepAudioBlock);
  Export(h);
  h->SetWord(kShDisplayMode2, 0);
  h->SetWord(kShDisplayMode3, 0);
  h->SetByte(kShDisplayFlags, 0);
  h->SetDword(kShOpticalMask, s.optical_mask);
  h->SetByte(kShMonitorSide, 'R');
  h->SetWord(kShMonitorOffset, 0);
  h->SetWord(kShMouse, 8);       // mickeys per 8 pixels, across
  h->SetWord(kShMouse + 2, 16);  // and down
  h->SetWord(kShMouse + 4, 4);   // double-click time, ticks
  h->SetWord(kShPlayPictureX, 16);
  h->SetWord(kShPlayPictureY, 216);
  char first_media = 0;
  uint16_t adapters[kShScsiAdapterCount] = {};
  for (int d = 0; d < kSysDrives; ++d) {
    PrepDrive drive = PrepDriveOf(d, log);
    // Written for unusable drives too, which puts kMethodNone in their entry; only then does the
    // loop move on.
    h->SetByte(uint16_t(kShDriveMethod + d), uint8_t(drive.method));
    h->SetByte(uint16_t(kShDriveUnit + d), drive.unit);
    h->SetByte(uint16_t(kShDrivePartition + d), drive.partition);
    if (drive.method == kMethodNone) continue;
    if (!first_media) first_media = char('A' + d);
    // A SCSI method is the first one plus the adapter number, so subtracting gives the index;
    // several drives on one adapter set the same flag.
    if (IsScsiMethod(drive.method)) adapters[drive.method - kMethodScsiFirst] = 1;
  }
  for (int a = 0; a < kShScsiAdapterCount; ++a) h->SetWord(uint16_t(kShScsiAdapters + 2 * a), adapters[a]);
  // Drives are walked from A: upwards, so this is the lowest usable letter, or C when none was
  // found.
  h->SetByte(kShNewFileDrive, uint8_t(first_media ? first_media : 'C'));
}
