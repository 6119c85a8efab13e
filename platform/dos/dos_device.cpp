// Device chain, built-in devices and IOCTL (see dos_device.h).
#include "platform/dos/dos_device.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "platform/bios/bios.h"
#include "platform/dos/dos_console.h"
#include "platform/dos/dos_crit.h"
#include "platform/dos/dos_files.h"
#include "platform/machine/cpu.h"
#include "platform/serial/serial.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"

namespace {

// The pointer refers to arena memory itself, so a store through it changes the chain that programs
// see.
DosDeviceHeader* Hdr(FarPtr p) { return ArenaAt<DosDeviceHeader>(Linear(p)); }

FarPtr NextOf(FarPtr p) {
  DosDeviceHeader* h = Hdr(p);
  return MakeFar(h->next_seg, h->next_off);
}

// A fresh header ends the chain (offset FFFFh) until Link gives it a successor. Its strategy and
// interrupt offsets stay zero, which is how DosDeviceRequest recognises a device without driver
// routines. The name may have at most 8 characters and gets no terminating zero.
void WriteHeader(uint32_t lin, const char* name, uint16_t attr) {
  DosDeviceHeader* h = ArenaAt<DosDeviceHeader>(lin);
  std::memset(h, 0, sizeof(*h));
  h->next_off = 0xFFFF;
  h->next_seg = 0xFFFF;
  h->attr = attr;
  std::memset(h->name, ' ', 8);
  std::memcpy(h->name, name, std::strlen(name));
}

void Link(uint32_t lin, uint32_t next_lin) {
  DosDeviceHeader* h = ArenaAt<DosDeviceHeader>(lin);
  FarPtr n = FarFromLinear(next_lin);
  h->next_off = n.off;
  h->next_seg = n.seg;
}

// The headers of LPT1, LPT2, COM1 and COM2, in the driver area.
constexpr int kExtraDevices = 4;
const char* const kExtraNames[kExtraDevices] = {"LPT1", "LPT2", "COM1", "COM2"};
const uint8_t kExtraIds[kExtraDevices] = {kDosDevLpt1, kDosDevLpt2, kDosDevCom1, kDosDevCom2};

// Headers lie back to back, 18 bytes each, in the order of kExtraNames: COM1 (i = 2) starts 36
// bytes into the area.
uint32_t ExtraHeader(int i) {
  return uint32_t(MachineDriverSegment("DOSDEVS", kExtraDevices * sizeof(DosDeviceHeader))) * 16 +
         uint32_t(i) * sizeof(DosDeviceHeader);
}

// A printer: what it cannot print asks INT 24h (retry, or the call fails
// with "not ready").
int PrinterWrite(int port, FarPtr header, const void* buf, uint16_t count, uint16_t* done) {
  // The handler is asked at most 101 times: tries runs from 0 to 100, and a retry answer at 100 is
  // refused. Each retry hands over the whole buffer again, and the byte count is set only on
  // success.
  for (int tries = 0;; ++tries) {
    int status = BiosPrinterWrite(port, buf, count);
    if (status == 0) {
      *done = count;
      return 0;
    }
    uint8_t code = (status & 0x20) ? kDosCritPaper : kDosCritNotReady;
    if (DosDeviceCriticalError(header, code, true) != kDosCritRetry || tries >= kDosCritRetries) return 0x15;
  }
}

int SerialPut(int com, FarPtr header, const void* buf, uint16_t count, uint16_t* done) {
  // Unlike the printer loop, this one resumes behind the bytes already accepted. If 4 of 10 bytes
  // went out, the next round passes buf + 4 and a count of 6. It therefore needs *done to be 0 on
  // entry, which DosDeviceWrite sees to; after a failure *done still tells how much was sent.
  for (int tries = 0;; ++tries) {
    uint16_t n = 0;
    bool ok = SerialWrite(com, static_cast<const uint8_t*>(buf) + *done, uint16_t(count - *done), &n);
    *done = uint16_t(*done + n);
    if (ok) return 0;
    if (DosDeviceCriticalError(header, kDosCritNotReady, true) != kDosCritRetry || tries >= kDosCritRetries)
      return 0x15;
  }
}

// Request header of the IOCTL pass-through (at kDosRequestLinear).
// OFFSET SIZE DESCRIPTION
//  00h    1   length (16h)   01h 1 unit   02h 1 command   03h 2 status
//  05h    8   reserved       0Dh 1 media  0Eh 4 transfer address
//  12h    2   byte count     14h 2 reserved
int PassThrough(FarPtr dev, uint8_t command, FarPtr buf, uint16_t count, uint16_t* moved) {
  // All pass-through calls share this one request block, so the status and count must be taken out
  // before the next request is built.
  uint8_t* r = ArenaPtr(kDosRequestLinear, 0x16);
  std::memset(r, 0, 0x16);
  r[0] = 0x16;
  r[2] = command;
  Put16(r + 0x0E, buf.off);
  Put16(r + 0x10, buf.seg);
  Put16(r + 0x12, count);
  if (!DosDeviceRequest(dev, FarFromLinear(kDosRequestLinear))) return 1;
  r = ArenaPtr(kDosRequestLinear, 0x16);
  uint16_t status = Get16(r + 3);
  *moved = Get16(r + 0x12);
  // Bit 15 reports an error and the low byte says which. 8003h becomes DOS error 1 (bad function),
  // any other code, such as 8002h, becomes 1Fh.
  if (status & 0x8000) return (status & 0xFF) == 3 ? 1 : 0x1F;
  return 0;
}

}  // namespace

void DosDeviceBoot() {
  ArenaFill(kDosKernelBase, 0, 0x100);
  // The first MCB's segment is the word just below the list, where programs look for it at BX-2
  // after call 52h.
  Poke16(kDosLolLinear - 2, kDosFirstMcb);
  Poke8(kDosLolLinear + 0x20, 0);   // block devices
  Poke8(kDosLolLinear + 0x21, 26);  // LASTDRIVE
  WriteHeader(kDosNulLinear, "NUL", kDosDevAttrChar | kDosDevAttrNul);
  WriteHeader(kDosConLinear, "CON", kDosDevAttrChar | kDosDevAttrStdin | kDosDevAttrStdout);
  WriteHeader(kDosAuxLinear, "AUX", kDosDevAttrChar);
  WriteHeader(kDosPrnLinear, "PRN", kDosDevAttrChar);
  // The links give the boot order NUL, CON, AUX, PRN, LPT1, LPT2, COM1, COM2. COM2 keeps the FFFFh
  // that WriteHeader stored and so ends the chain.
  Link(kDosNulLinear, kDosConLinear);
  Link(kDosConLinear, kDosAuxLinear);
  Link(kDosAuxLinear, kDosPrnLinear);
  uint32_t prev = kDosPrnLinear;
  for (int i = 0; i < kExtraDevices; ++i) {
    WriteHeader(ExtraHeader(i), kExtraNames[i], kDosDevAttrChar);
    Link(prev, ExtraHeader(i));
    prev = ExtraHeader(i);
  }
  FarPtr con = FarFromLinear(kDosConLinear);
  PokeFar(kDosLolLinear + 0x0C, con);
}

void DosAddDevice(FarPtr header) {
  FarPtr nul = FarFromLinear(kDosNulLinear);
  FarPtr p = nul;
  for (int i = 0; i < kDosMaxDevices && p.off != 0xFFFF; ++i) {
    // Linear addresses are compared because different segment:offset pairs can name the same
    // header. Linking a header a second time would overwrite its next pointer and break the chain.
    if (Linear(p) == Linear(header)) return;
    p = NextOf(p);
  }
  DosDeviceHeader* n = Hdr(nul);
  DosDeviceHeader* h = Hdr(header);
  // The new header must take over NUL's successor before NUL is pointed at it, or the rest of the
  // chain would be lost. The driver added last is thus the first one after NUL.
  h->next_off = n->next_off;
  h->next_seg = n->next_seg;
  n->next_off = header.off;
  n->next_seg = header.seg;
}

void DosLinkEmsDevice() {
  FarPtr v = GetVector(0x67);
  if (v.IsNull()) return;
  // Only the vector's segment counts: the driver's header is expected at offset 0 of it, whatever
  // offset the handler has.
  uint32_t lin = uint32_t(v.seg) * 16;
  // The whole 18-byte header must lie in the arena before its name is looked at.
  if (!ArenaValid(lin, 18)) return;
  if (std::memcmp(ArenaPtr(lin + 0x0A, 8), "EMMXXXX0", 8) != 0) return;
  DosAddDevice(MakeFar(v.seg, 0));
}

// 0050:0020, so that the word in front of it (the first MCB) is at BX-2 in
// the same segment.
FarPtr DosListOfLists() { return FarInSegment(kDosLolLinear, uint16_t(kDosKernelBase >> 4)); }

bool DosFindDevice(const std::string& leaf, FarPtr* header, uint8_t* builtin) {
  // Everything from the first dot on is dropped, so "con.txt" finds CON, while ".." leaves an
  // empty base and is no device. A base longer than 8 characters is rejected, not cut down to fit.
  std::string base = leaf.substr(0, leaf.find('.'));
  if (base.empty() || base.size() > 8) return false;
  char name[8];
  std::memset(name, ' ', 8);
  for (size_t i = 0; i < base.size(); ++i) name[i] = char(std::toupper(uint8_t(base[i])));
  // Done at every lookup, so an EMS driver that set its vector after boot is still found;
  // DosAddDevice ignores the repeats.
  DosLinkEmsDevice();
  FarPtr p = FarFromLinear(kDosNulLinear);
  for (int i = 0; i < kDosMaxDevices && p.off != 0xFFFF; ++i) {
    DosDeviceHeader* h = Hdr(p);
    char hn[8];
    for (int k = 0; k < 8; ++k) hn[k] = char(std::toupper(uint8_t(h->name[k])));
    // The first match wins. Installed drivers sit between NUL and CON, so one that is itself named
    // CON hides the built-in console and is reported as kDosDevChain.
    if ((h->attr & kDosDevAttrChar) && std::memcmp(hn, name, 8) == 0) {
      *header = p;
      uint32_t lin = Linear(p);
      *builtin = lin == kDosNulLinear   ? kDosDevNul
                 : lin == kDosConLinear ? kDosDevCon
                 : lin == kDosAuxLinear ? kDosDevAux
                 : lin == kDosPrnLinear ? kDosDevPrn
                                        : kDosDevChain;
      // The four extra devices have no fixed address, so they come out of the test above as
      // kDosDevChain and get their own ids here.
      for (int k = 0; k < kExtraDevices; ++k)
        if (lin == ExtraHeader(k)) *builtin = kExtraIds[k];
      return true;
    }
    p = NextOf(p);
  }
  return false;
}

int DosDeviceRead(DosOpenFile* f, void* buf, uint16_t count, uint16_t* done) {
  *done = 0;
  switch (f->device) {
    case kDosDevCon: return DosConsoleRead(buf, count, done);
    case kDosDevAux:
    case kDosDevCom1:
    case kDosDevCom2:
      SerialRead(f->device == kDosDevCom2 ? 1 : 0, buf, count, done);
      return 0;
    case kDosDevChain: {
      uint16_t moved = 0;
      // The data buffer lies behind the request block, which takes up only the first 16h bytes, so
      // the two do not overlap.
      FarPtr tmp = FarFromLinear(kDosRequestLinear + 0x20);
      // One call moves at most 32 bytes: a read of 100 returns 32 or fewer, and the caller must go
      // by *done.
      uint16_t n = count > 0x20 ? 0x20 : count;
      int rc = PassThrough(MakeFar(f->dev_seg, f->dev_off), 4, tmp, n, &moved);
      if (rc != 0) return 5;
      // The driver writes the count itself; the limit keeps the copy within both the 32-byte
      // buffer and what the caller asked for.
      if (moved > n) moved = n;
      ArenaRead(Linear(tmp), buf, moved);
      *done = moved;
      return 0;
    }
    default:
      return 0;  // NUL and the printers: nothing to read
  }
}

int DosDeviceWrite(DosOpenFile* f, const void* buf, uint16_t count, uint16_t* done) {
  *done = 0;
  switch (f->device) {
    case kDosDevNul: *done = count; return 0;
    case kDosDevCon: return DosConsoleWrite(buf, count, done, false);
    case kDosDevConErr: return DosConsoleWrite(buf, count, done, true);
    case kDosDevPrn:
    case kDosDevLpt1: return PrinterWrite(0, MakeFar(f->dev_seg, f->dev_off), buf, count, done);
    case kDosDevLpt2: return PrinterWrite(1, MakeFar(f->dev_seg, f->dev_off), buf, count, done);
    case kDosDevAux:
    case kDosDevCom1: return SerialPut(0, MakeFar(f->dev_seg, f->dev_off), buf, count, done);
    case kDosDevCom2: return SerialPut(1, MakeFar(f->dev_seg, f->dev_off), buf, count, done);
    default: return 5;
  }
}

bool DosDeviceRequest(FarPtr header, FarPtr request) {
  DosDeviceHeader* h = Hdr(header);
  FarPtr strategy = MakeFar(header.seg, h->strategy);
  FarPtr interrupt = MakeFar(header.seg, h->interrupt);
  // Built-in headers have a zero strategy offset and stop here. Both routines are checked before
  // either is called, so a request is never left half processed for want of the second one.
  if (h->strategy == 0 || !ThunkCallable(strategy) || !ThunkCallable(interrupt)) return false;
  Regs r;
  r.es = request.seg;
  r.bx = request.off;
  CallFar(strategy, r);
  // The strategy routine may change its registers, so the interrupt routine gets a fresh set with
  // the same request address.
  Regs r2;
  r2.es = request.seg;
  r2.bx = request.off;
  CallFar(interrupt, r2);
  return true;
}

int DosIoctl(uint16_t h, uint8_t sub, uint16_t dx_in, FarPtr buf, uint16_t count, uint16_t* ax,
             uint16_t* dx) {
  uint16_t info;
  // The handle is checked first, so the table entry fetched below belongs to an open handle.
  int rc = DosHandleInfo(h, &info);
  if (rc != 0) return rc;
  *ax = 0;
  *dx = 0;
  int idx = DosHandleSft(h);
  DosOpenFile* f = DosSft(idx);
  bool device = f->kind == kDosKindDevice;
  switch (sub) {
    case 0x00:
      *dx = info;
      *ax = info;
      return 0;
    case 0x01:
      if (!device) return 1;
      (void)dx_in;
      return 0;
    case 0x02:
    case 0x03: {
      // Bit 14 of the device information marks a driver that takes control data; files and other
      // devices get error 1.
      if (!device || !(info & 0x4000)) return 1;
      uint16_t moved = 0;
      // Subfunction 02h becomes driver command 3 (IOCTL input) and 03h becomes command 12 (IOCTL
      // output).
      rc = PassThrough(MakeFar(f->dev_seg, f->dev_off), sub == 2 ? 3 : 12, buf, count, &moved);
      if (rc != 0) return rc;
      *ax = moved;
      return 0;
    }
    case 0x06:
      if (!device) {
        // The size is found by seeking to the end, so the position is saved first and restored
        // afterwards; otherwise the program's next read would start at the end of the file. At
        // position 4 of a 10-byte file the answer is FFh, at position 10 it is 0.
        uint32_t pos, end;
        DosSeek(h, 0, 1, &pos);
        DosSeek(h, 0, 2, &end);
        DosSeek(h, int32_t(pos), 0, &pos);
        *ax = pos < end ? 0xFF : 0;
      } else {
        *ax = 0xFF;
      }
      return 0;
    case 0x07:
      *ax = 0xFF;
      return 0;
    default:
      return 1;
  }
}
