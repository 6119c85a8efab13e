// The printer service INT 17h over the printers of [printers] (see bios.h).
//   AH 00h print AL on port DX, 01h initialise port DX, 02h status of port
//   DX; each returns the status byte in AH.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "platform/bios/bios.h"
#include "platform/machine/machine.h"

namespace {

// Or-ed into the status of a failed print: busy 10h becomes 11h, while absent is 01h already.
constexpr uint8_t kTimeOut = 0x01;

}  // namespace

// Read from the settings at each call, with no state kept here. A port outside 0-2, or no attached
// machine, counts as absent.
BiosPrinterState BiosPrinterStateOf(int port) {
  if (port < 0 || port > 2 || !MachineAttached()) return kPrinterAbsent;
  static const char* keys[3] = {"lpt1", "lpt2", "lpt3"};
  std::string v = IniGet(MachineIni(), "printers", keys[port], port == 0 ? "ready" : "absent");
  if (v == "ready") return kPrinterReady;
  if (v == "busy") return kPrinterBusy;
  if (v == "paper") return kPrinterPaper;
  if (v == "offline") return kPrinterOffline;
  return kPrinterAbsent;
}

uint8_t BiosPrinterStatus(int port) {
  switch (BiosPrinterStateOf(port)) {
    case kPrinterReady: return 0x90;
    case kPrinterBusy: return 0x10;
    case kPrinterPaper: return 0x38;
    case kPrinterOffline: return 0x08;
    default: return 0x01;
  }
}

// Only the exact ready status 90h lets bytes through. Failures of the host file are reported as
// 09h, offline with time-out.
int BiosPrinterWrite(int port, const void* buf, uint32_t count) {
  uint8_t status = BiosPrinterStatus(port);
  if (status != 0x90) return status | kTimeOut;
  std::string path = MachinePath("state/lpt" + std::to_string(port + 1) + ".out");
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return 0x08 | kTimeOut;
  const char* p = static_cast<const char*>(buf);
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = write(fd, p + done, count - done);
    // A write may take only part of the buffer or be interrupted by a signal, so the loop goes on
    // from the bytes already done.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += uint32_t(n);
  }
  close(fd);
  if (done < count) return 0x08 | kTimeOut;
  return 0;
}

void BiosInt17(Regs& r, void*) {
  int port = r.dx;
  switch (r.ah()) {
    case 0x00: {
      uint8_t c = r.al();
      int rc = BiosPrinterWrite(port, &c, 1);
      // Success returns the port's status rather than 0, so the caller sees 90h after a printed
      // byte.
      r.set_ah(rc == 0 ? BiosPrinterStatus(port) : uint8_t(rc));
      return;
    }
    case 0x01:
    case 0x02: r.set_ah(BiosPrinterStatus(port)); return;
    // Other functions leave AH as the caller set it.
    default: return;
  }
}
