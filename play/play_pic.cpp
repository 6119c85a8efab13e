/*
 * Acknowledges, masks and unmasks one line of the interrupt controller pair, given its vector
 * number: small helpers choose the port and the bit, and the public routines read and write the
 * ports with them.
 */
#include "play/play_pic.h"

#include "platform/machine/ports.h"

namespace {

constexpr uint16_t kMasterCommand = 0x20, kMasterMask = 0x21, kSlaveCommand = 0xA0, kSlaveMask = 0xA1;

bool OnSlave(uint8_t vector) { return vector >= 0x70; }
uint16_t MaskPort(uint8_t vector) { return OnSlave(vector) ? kSlaveMask : kMasterMask; }
// The low three bits are the line within its controller: vector 75h gives 5, mask bit 20h.
uint8_t Bit(uint8_t vector) { return uint8_t(1u << (vector & 7)); }

}  // namespace

void PlayPicEoi(uint8_t vector) {
  if (OnSlave(vector)) {
    Out8(kSlaveCommand, uint8_t(0x60 + (vector & 7)));
    Out8(kMasterCommand, 0x62);
  } else {
    Out8(kMasterCommand, uint8_t(0x60 + (vector & 7)));
  }
}

void PlayPicUnmask(uint8_t vector) {
  if (OnSlave(vector)) Out8(kMasterMask, uint8_t(In8(kMasterMask) & ~0x04));
  Out8(MaskPort(vector), uint8_t(In8(MaskPort(vector)) & ~Bit(vector)));
}

void PlayPicMask(uint8_t vector) { Out8(MaskPort(vector), uint8_t(In8(MaskPort(vector)) | Bit(vector))); }

bool PlayPicMasked(uint8_t vector) { return (In8(MaskPort(vector)) & Bit(vector)) != 0; }
