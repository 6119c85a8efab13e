// BIOS INT 13h over the disk images, the fixed-disk parameter tables behind
// vectors 41h and 46h, and DOS INT 25h/26h on image drives.
//
// All transfers here are synchronous: they complete before the interrupt
// returns (the controllers model the asynchronous paths).
//
// Fixed-disk parameter table (16 bytes, one per BIOS drive 80h/81h):
//   offset size field
//   0      2    cylinders
//   2      1    heads
//   3      2    reduced write current cylinder (FFFFh: none)
//   5      2    write precompensation cylinder (FFFFh: none)
//   7      1    maximum ECC burst
//   8      1    control byte (08h: more than 8 heads)
//   9      3    time-outs
//   12     2    landing zone
//   14     1    sectors per track
//   15     1    reserved
#include <cstring>

#include "platform/disk/disk.h"
#include "platform/disk/disk_units.h"
#include "platform/machine/arena.h"
#include "platform/machine/le.h"
#include "platform/machine/machine.h"

namespace {

struct FixedDiskParams {
  Le16 cylinders;
  uint8_t heads;
  Le16 reduced_write;
  Le16 precomp;
  uint8_t ecc_burst;
  uint8_t control;
  uint8_t timeouts[3];
  Le16 landing;
  uint8_t sectors;
  uint8_t reserved;
};
static_assert(sizeof(FixedDiskParams) == 16);

constexpr uint32_t kBdaDiskStatus = 0x474;
constexpr uint32_t kBdaDiskCount = 0x475;


uint8_t BiosStatusOf(int dma) {
  switch (dma) {
    case 0: return 0x00;
    case kDiskFaultRead: return 0x10;
    case kDiskFaultWrite: return 0xCC;
    case kDiskFaultNotReady: return 0xAA;
    case kDiskFaultCode: return 0x20;
    default: return 0x04;
  }
}

void Int13(Regs& r, void*) {
  uint8_t drive = r.dl();
  DiskUnit* d = DiskBios(drive);
  uint8_t status = 0;
  switch (r.ah()) {
    case 0x00:  // reset
      status = d ? 0 : 0x01;
      break;
    case 0x02:
    case 0x03: {
      uint16_t cyl = uint16_t(r.ch() | ((r.cl() & 0xC0) << 2));
      status = BiosDiskTransfer(drive, r.ah() == 0x03, cyl, r.dh(), uint8_t(r.cl() & 0x3F), r.al(), r.esbx());
      if (status != 0) r.set_al(0);
      break;
    }
    case 0x08: {  // drive parameters
      if (!d) {
        status = 0x01;
        break;
      }
      const DiskGeometry& g = d->img.geo;
      uint16_t max_cyl = uint16_t(g.cylinders - 1);
      r.set_ch(uint8_t(max_cyl));
      r.set_cl(uint8_t((g.sectors & 0x3F) | ((max_cyl >> 2) & 0xC0)));
      r.set_dh(uint8_t(g.heads - 1));
      r.set_dl(uint8_t((DiskBios(0x80) ? 1 : 0) + (DiskBios(0x81) ? 1 : 0)));
      r.set_al(0);
      break;
    }
    case 0x15: {  // drive type
      if (!d) {
        r.ax = 0;
        r.set_carry(false);
        return;
      }
      uint32_t n = GeometrySectors(d->img.geo);
      r.cx = uint16_t(n >> 16);
      r.dx = uint16_t(n);
      r.set_ah(0x03);
      r.set_carry(false);
      Poke8(kBdaDiskStatus, 0);
      return;
    }
    default:
      status = 0x01;
      break;
  }
  r.set_ah(status);
  r.set_carry(status != 0);
  Poke8(kBdaDiskStatus, status);
}

void Int25Or26(Regs& r, bool write) {
  uint32_t first = r.dx;
  uint16_t count = r.cx;
  FarPtr buf = MakeFar(r.ds, r.bx);
  if (count == 0xFFFF) {
    // Packet: 32-bit first sector, count, far buffer.
    uint32_t at = Linear(buf);
    first = Peek32(at);
    count = Peek16(at + 4);
    buf = PeekFar(at + 6);
  }
  uint16_t ax = DosAbsoluteSectors(r.al(), write, first, count, buf);
  r.ax = ax;
  r.set_carry(ax != 0);
}

void Int25(Regs& r, void*) { Int25Or26(r, false); }
void Int26(Regs& r, void*) { Int25Or26(r, true); }

void PlaceParams(uint16_t seg, int n) {
  uint32_t at = uint32_t(seg) * 16 + 16u * n;
  ArenaFill(at, 0, 16);
  DiskUnit* d = DiskBios(uint8_t(0x80 + n));
  if (d) {
    FixedDiskParams* p = ArenaAt<FixedDiskParams>(at);
    const DiskGeometry& g = d->img.geo;
    p->cylinders = g.cylinders;
    p->heads = g.heads;
    p->reduced_write = 0xFFFF;
    p->precomp = 0xFFFF;
    p->control = g.heads > 8 ? 0x08 : 0x00;
    p->landing = g.cylinders;
    p->sectors = g.sectors;
  }
  SetVector(n == 0 ? 0x41 : 0x46, MakeFar(seg, uint16_t(16 * n)));
}

}  // namespace

uint8_t BiosDiskTransfer(uint8_t drive, bool write, uint16_t cylinder, uint8_t head, uint8_t sector,
                         uint8_t count, FarPtr buf) {
  DiskUnit* d = DiskBios(drive);
  if (!d || count == 0) return 0x01;
  uint32_t lba;
  if (!LbaFromChs(d->img.geo, ChsAddress{cylinder, head, sector}, &lba)) return 0x04;
  // A transfer may not wrap inside the buffer's segment.
  if (uint32_t(buf.off) + uint32_t(count) * d->img.geo.sector_size > 0x10000) return 0x09;
  uint8_t status = BiosStatusOf(DiskDma(d, write, lba, count, Linear(buf)));
  DiskTrace("bios", drive - 0x80, write, lba, count, status);
  return status;
}

uint16_t DosAbsoluteSectors(uint8_t drive, bool write, uint32_t first, uint16_t count, FarPtr buf) {
  FatVolume* vol = DiskDriveVolume(drive);
  if (!vol) return 0x8002;
  if (first > vol->sectors || count > vol->sectors - first) return 0x0408;
  uint32_t bytes = uint32_t(count) * vol->bps;
  if (!ArenaValid(Linear(buf), bytes)) return 0x0408;
  if (count == 0) return 0;
  // Faults are injected by disk sector (volume sectors may be larger).
  if (DiskUnit* d = DiskOfImage(vol->img)) {
    uint32_t per = vol->bps / d->img.geo.sector_size;
    uint32_t lba = uint32_t(vol->base / d->img.geo.sector_size) + first * per;
    switch (DiskFaultCheck(d, write, lba, count * per, nullptr)) {
      case kDiskFaultNone: break;
      case kDiskFaultNotReady: return 0x8002;
      default: return write ? 0xCC0A : 0x100B;
    }
  }
  uint8_t* p = ArenaPtr(Linear(buf), bytes);
  int rc = write ? FatWriteSectors(vol, first, count, p) : FatReadSectors(vol, first, count, p);
  uint16_t result = rc == 0 ? 0 : (write ? 0xCC0A : 0x100B);
  DiskTrace("dos", drive, write, first, count, result);
  return result;
}

namespace {

void DiskBoot() {
  std::string error = DiskLoadTable();
  if (!error.empty()) MachineFault("%s", error.c_str());
  DiskCreateMissingImages();
  uint16_t seg = MachineDriverSegment("disk.params", 32);
  PlaceParams(seg, 0);
  PlaceParams(seg, 1);
  Poke8(kBdaDiskCount, uint8_t((DiskBios(0x80) ? 1 : 0) + (DiskBios(0x81) ? 1 : 0)));
  SetVector(0x13, ThunkPersistent(kThunkDiskInt13));
  SetVector(0x25, ThunkPersistent(kThunkDiskInt25));
  SetVector(0x26, ThunkPersistent(kThunkDiskInt26));
}

}  // namespace

// Parts of DiskRegister that live in other files of the layer.
void DiskControllersRegister();
void DiskControllersBoot();

void DiskRegister() {
  RegisterHandler(kThunkDiskInt13, "disk.int13", Int13);
  RegisterHandler(kThunkDiskInt25, "disk.int25", Int25);
  RegisterHandler(kThunkDiskInt26, "disk.int26", Int26);
  RegisterBootStep(kDiskBootOrder, "disk", [] {
    DiskBoot();
    DiskControllersBoot();
  });
  DiskControllersRegister();
}
