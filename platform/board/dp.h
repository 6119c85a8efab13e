// The display processor of the simulated board: it runs the command lists
// that programs build in board memory and the functions of our microcode.
// The execution model and every function's words are documented in
// docs/board-microcode.md; this header is the model's interface to the rest
// of the platform and to tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Functions of our microcode: the number in a routine's signature record.
enum DpFunction : uint16_t {
  kDpIdle = 1,    // vidle: wait at a marker
  kDpParm = 2,    // vparm: load the parameter memory
  kDpJump = 3,    // vjump
  kDpDtoV16 = 4,  // vdtov16: store parameters into board memory
  kDpReturn = 5,  // vreturn
  kDpV8toV8 = 6,  // vv8tov8: byte copy
  kDpInt = 7,     // vint: interrupt the host
  kDpInterp = 8,  // vinterp: the interpreter itself (never in a list)
  kDpFill = 16,
  kDpCopy = 17,
  kDpScaledCopy = 18,
  kDpText = 19,
  kDpOverlay = 20,
  kDpMix = 21,
  kDpMaskCopy = 22,
  kDpShape = 23,
  kDpDecodeIntra = 24,      // decoder kind 0
  kDpDecodePredicted = 25,  // decoder kinds 1 and 6
  kDpDecodeKind5 = 26,      // decoder kind 5
  kDpEncode0 = 27,          // encoder form 0
  kDpEncode1 = 28,          // encoder form 1
  kDpCopyPlanes = 29,
};

// A routine's signature record: 8 bytes at the routine's board address.
//   0  2  4B4Eh ("NK")
//   2  2  5246h ("FR")
//   4  2  function number
//   6  2  function number XOR FFFFh
constexpr uint32_t kDpSignatureBytes = 8;
void DpSignature(uint16_t function, uint8_t out[kDpSignatureBytes]);
// The function of the signature record at `addr` of board n, 0 if none.
uint16_t DpFunctionAt(int n, uint32_t addr);

// Indexed parameters that hold the first command's address at a start: the
// video driver's callers use 1FCh/1FDh, the graphics library its DRAM count
// - 2 and - 1 (1FEh/1FFh); a start takes the pair written last.
constexpr uint16_t kDpStartLow = 0x1FC, kDpStartHigh = 0x1FD;
constexpr uint16_t kDpStartLow2 = 0x1FE, kDpStartHigh2 = 0x1FF;
constexpr uint16_t kDpMarker = 0xBABA;
constexpr uint16_t kDpErrorCause = 0x1000;  // interrupt cause of an error
constexpr uint16_t kDpIntCause = 0x2000;    // interrupt cause of vint

// The processor's state as tests and the monitor see it.
struct DpStatus {
  bool running = false;
  bool waiting = false;  // at a wait marker
  bool error = false;    // stopped by an error (until the next start)
  uint32_t pc = 0;
  uint32_t commands = 0;  // routine entries executed since boot
  std::string last_error;
};
DpStatus DpGetStatus(int n);

// Runs board n's processor in this process until it waits at a marker or
// stops, at most `max_commands` routine entries (machine time is charged as
// the events would); tests use it to run lists without waiting for events.
void DpRunNow(int n, uint32_t max_commands = 1000000);

// The text log: every text drawn into board memory since the bytes under
// its start were last written by a picture function, in drawing order.
struct DpTextEntry {
  uint32_t addr;  // board address of the text's top-left pixel
  std::string text;
};
// Texts whose start lies in the rectangle (addr, pitch, width, height).
std::vector<std::string> DpTextLog(int n, uint32_t addr, uint32_t pitch, uint32_t width, uint32_t height);

// Model hooks (sim_module.cpp). DpBoot (a boot step) resets the processor
// of every board and takes its speed from [board<n>] dp_speed.
void DpBoot();
void DpParamWritten(int n, uint16_t word, uint16_t value);
void DpAttach(int n);
void DpDetach(int n);
