// vidres start-up: banner and help, the VRAM device, the options, the
// driver's board memory, the hardware set-up, and the resident exit.
//
// Life of the program: banner -> (help: exit 1) -> VRAM device -> VRAM
// information -> options -> board memory -> hardware set-up -> INT B
// hooked, "Video Driver installed", resident with exit code 0. Every
// failure prints its message and exits with code 1; nothing stays hooked.
#include <cctype>
#include <cstring>
#include <string>

#include "drivers/drivers.h"
#include "drivers/vidres/vd_mem.h"
#include "drivers/vidres/vd_services.h"
#include "drivers/vidres/vd_state.h"
#include "platform/board/vram.h"
#include "platform/machine/cpu.h"
#include "platform/machine/ports.h"

namespace {

// Brings the video driver from a DOS command line to a resident service. VidresMain allocates and
// clears the resident block, makes it the current driver segment and fills its state step by step;
// options, hardware set-up and hooking all read and write that one state. VdHardwareSetup is also
// run by the reset service, so it and the interrupt hooking must bear being repeated. The service
// interrupt is set last, once everything behind it is ready. Failures after the block is allocated
// put the previous segment back before the program ends.
const char* const kBanner[] = {"\r\n",
                               "Norrik 2.1 Video Driver (02/26/93) based on: \r\n",
                               "Kinetra (TM) II",
                               " Video Driver Version ",
                               "2.20.08",
                               " ",
                               "10/02/91",
                               "\r\n"};
const char* const kHelp[] = {"\r\nThe command line options are:\r\n",
                             "-N      specifies an NTSC monitor (default is VGA)\r\n",
                             "-Y      NTSC on Y/C output (VGA output undefined)\r\n",
                             "-P      PAL on Y/C output (VGA output undefined)\r\n",
                             "-S      Single VGA monitor (keying with the Y connector)\r\n",
                             "-K#     Single VGA monitor (keying with feature connector)\r\n",
                             "           # = 2 for Norrik, 0 or 63 for most other applications.\r\n",
                             "-M#     bytes of VRAM for driver use (default 2000 hex)\r\n",
                             "?       prints this message, but does NOT install this driver.\r\n"};

constexpr uint16_t kDefaultMemory = 0x2000;

// DOS function 4Ch ends the program and does not return, which is what lets callers leave out a
// return or break after it.
[[noreturn]] void Exit(uint8_t code) {
  Regs r;
  r.ax = uint16_t(0x4C00 | code);
  Int86(0x21, r);
  __builtin_unreachable();
}

void Help() {
  for (const char* line : kHelp) VdPrint(line);
}

// The closing lines of a failed start-up: nothing stays resident.
[[noreturn]] void Fail(const char* message, uint16_t previous) {
  VdPrint(message);
  VdPrint("*** Video driver NOT installed.\r\n");
  VdPrint("*** Press any key to continue . . . ");
  Regs r;
  // Function 08h waits for a key without echoing it, so the messages stay on the screen until
  // then.
  r.ax = 0x0800;
  Int86(0x21, r);
  VdPrint("\r\n");
  VdSetSegment(previous);
  Exit(1);
}

// The base interrupt B from the first "VRAM" character device, or -1.
int FindVramBase() {
  Regs r;
  r.ax = 0x5200;
  Int86(0x21, r);
  // Function 52h returns the DOS list of lists, and the NUL device at offset 22h in it heads the
  // device chain.
  uint32_t header = Linear(MakeFar(r.es, r.bx)) + 0x22;
  // The bound ends the walk even if the chain loops and offset FFFFh never turns up.
  for (int guard = 0; guard < 256; ++guard) {
    char name[5];
    for (int k = 0; k < 5; ++k) name[k] = char(Peek8(header + 0x0A + uint32_t(k)));
    // The name must be exactly four letters followed by a zero byte; a name padded with spaces
    // does not match.
    bool match = name[4] == 0;
    for (int k = 0; k < 4 && match; ++k) match = std::toupper(uint8_t(name[k])) == "VRAM"[k];
    // The word just behind the eight name bytes holds the base interrupt.
    if (match) return Peek16(header + 0x12);
    FarPtr next = PeekFar(header);
    if (next.off == 0xFFFF) return -1;
    header = Linear(next);
  }
  return -1;
}

// Decimal keying index: at most four digits, anything else FFh.
uint16_t KeyIndex(const char* t) {
  // Four digits reach 9999 at most, so v cannot overflow. A bare -K also yields FFh.
  size_t n = std::strlen(t);
  if (n == 0 || n > 4) return 0xFF;
  uint16_t v = 0;
  for (size_t k = 0; k < n; ++k) {
    if (!std::isdigit(uint8_t(t[k]))) return 0xFF;
    v = uint16_t(v * 10 + (t[k] - '0'));
  }
  return v;
}

// Hexadecimal board memory size, one to four digits, 2000h-4000h.
bool MemorySize(const char* t, uint16_t* out) {
  size_t n = std::strlen(t);
  if (n == 0 || n > 4) return false;
  uint32_t v = 0;
  for (size_t k = 0; k < n; ++k) {
    if (!std::isxdigit(uint8_t(t[k]))) return false;
    v = v * 16 + uint32_t(std::isdigit(uint8_t(t[k])) ? t[k] - '0' : std::toupper(uint8_t(t[k])) - 'A' + 10);
  }
  // The digits are hexadecimal without a prefix: "2800" is 2800h and accepted, "1FFF" is just
  // below the range. On failure *out keeps its value.
  if (v < 0x2000 || v > 0x4000) return false;
  *out = uint16_t(v);
  return true;
}

enum class Parse { kOk, kIllegal, kKandN, kSingleVideo };

Parse Options(int argc, char** argv, std::string* bad) {
  VdState* s = Vd();
  bool n_given = false, k_given = false;
  uint16_t mem = kDefaultMemory;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // Only the second character is looked at, so "/N" works like "-N". An empty argument gives 0
    // and ends up as an illegal option.
    char c = a[0] ? char(std::toupper(uint8_t(a[1]))) : 0;
    const char* rest = a[0] && a[1] ? a + 2 : "";
    switch (c) {
      case 'N':
        // Tested here and again under 'K', so that the pair is refused in either order.
        if (k_given) return Parse::kKandN;
        n_given = true;
        s->monitor_kind = 1;
        break;
      case 'Y':
        s->monitor_kind = 1;
        s->yc = 1;
        break;
      case 'P':
        s->monitor_kind = 1;
        s->pal = 1;
        break;
      case 'S':
        s->monitor_kind = 2;
        s->single = 1;
        break;
      case 'K':
        if (n_given) return Parse::kKandN;
        k_given = true;
        s->monitor_kind = 2;
        s->option_flags = uint16_t(s->option_flags | 1);
        s->key_index = KeyIndex(rest);
        break;
      case 'M':
        if (!MemorySize(rest, &mem)) {
          *bad = a;
          return Parse::kIllegal;
        }
        break;
      default:
        *bad = a;
        return Parse::kIllegal;
    }
  }
  // Stored after the loop: the last -M wins, and without one the default applies.
  s->mem_size = mem;
  // A single VGA monitor keyed with the Y connector cannot drive a video
  // monitor: there is no register template for the pair.
  if (s->single && s->monitor_kind == 1) return Parse::kSingleVideo;
  return Parse::kOk;
}

// Takes over the board interrupt. The order matters: the old vector is saved and the chain header
// filled before the new vector is set, and the interrupt line is opened only after that, so the
// handler cannot run with incomplete data.
void Hook(uint16_t seg) {
  VdState* s = Vd();
  FarPtr v = GetVector(uint8_t(s->irq_vector));
  uint32_t lin = Linear(v);
  bool ours = v.seg == seg && (v.off == kVdShareIrqOffset || v.off == kVdPlainIrqOffset);
  // On a reset the vector already points into this block. Saving it again would lose the original
  // handler and make VdUnhookBoard restore the driver's own.
  if (!ours) {
    s->orig_irq_off = v.off;
    s->orig_irq_seg = v.seg;
  }
  if (s->variant == 2) {
    FarPtr prev = v;
    // A handler with the mark word two bytes in front of it is passed over: the chain continues
    // with the far pointer stored 8 bytes into it.
    if (lin >= 2 && Peek16(lin - 2) == kVdIrqMark) prev = PeekFar(lin + 8);
    VdShareHdr* sh = ArenaAt<VdShareHdr>(uint32_t(seg) * 16 + kVdShareHdrOffset);
    sh->prev_off = prev.off;
    sh->prev_seg = prev.seg;
    sh->sig[0] = 'K';
    sh->sig[1] = 'B';
    // CFh is the IRET opcode. A previous handler that only returns has nothing to do, and the
    // header gets flag 80h for it.
    sh->flags = !prev.IsNull() && Peek8(Linear(prev)) == 0xCF ? 0x80 : 0;
  }
  Regs r;
  // Function 34h returns the address of the DOS busy flag in ES:BX; it is fetched once here and
  // kept in the state.
  r.ax = 0x3400;
  Int86(0x21, r);
  s->dos_busy_off = r.bx;
  s->dos_busy_seg = r.es;
  SetVector(uint8_t(s->irq_vector), MakeFar(seg, s->variant == 2 ? kVdShareIrqOffset : kVdPlainIrqOffset));
  // The bit within the second interrupt controller: vector 72h gives bit 2, mask 04h. A zero bit
  // at port A1h lets the line through, and bit 2 of port 21h must be open as well, since the
  // second controller reports through it.
  uint8_t bit = uint8_t(1 << (s->irq_vector & 7));
  Out8(0xA1, uint8_t(In8(0xA1) & ~bit));
  if (s->irq_vector >= 0x70) Out8(0x21, uint8_t(In8(0x21) & ~0x04));
}

}  // namespace

// Reads the VRAM driver's information block again on each run and derives ports, window and vector
// from it. info_seg and info_off must be set and the thunks placed beforehand, because Hook
// enables the interrupt. A negative result means failure.
int16_t VdHardwareSetup() {
  VdState* s = Vd();
  const VramInfoBlock* info = ArenaAt<VramInfoBlock>(Linear(MakeFar(s->info_seg, s->info_off)));
  uint16_t ws = info->window_seg;
  // The segment may be given as a single digit: 000Dh becomes D000h, while D000h stays as it is.
  // With 200h added both give D200h.
  if (ws & 0xF) ws = uint16_t((ws & 0xF) * 0x1000);
  s->window_seg = uint16_t(ws + 0x200);
  s->page_port = uint16_t(info->port + 2);
  s->variant = info->variant;
  s->control_port = uint16_t(info->port + (info->variant == 2 ? 0x33 : 0x3003));
  s->irq_vector = uint16_t(0x70 + (info->irq & 7));
  s->board = info->board;
  s->mode_word = 1;
  Hook(VdSegment());
  s->key_mode = 0;
  s->display_mode = 0;
  return int16_t(VdSetMode(0));
}

void VdUnhookBoard() {
  VdState* s = Vd();
  uint8_t bit = uint8_t(1 << (s->irq_vector & 7));
  // The line is masked before the vector goes back, so the board cannot interrupt during the
  // change. The link between the controllers stays open, as other interrupts use it too.
  Out8(0xA1, uint8_t(In8(0xA1) | bit));
  SetVector(uint8_t(s->irq_vector), MakeFar(s->orig_irq_seg, s->orig_irq_off));
}

int VidresMain(int argc, char** argv) {
  uint16_t previous = VdSegment();
  Regs r;
  r.ax = 0x4800;
  // DOS allocates in 16-byte paragraphs, so the size is rounded up: 33 bytes would need 3.
  r.bx = uint16_t((kVdResidentBytes + 15) / 16);
  Int86(0x21, r);
  if (r.carry()) {
    fputs("Video driver: *** not enough memory\n", stderr);
    return 1;
  }
  uint16_t seg = r.ax;
  ArenaFill(uint32_t(seg) * 16, 0, kVdResidentBytes);
  VdSetSegment(seg);
  VdState* s = Vd();
  // Only values other than zero are set here, as the block was just cleared. Port and screen use
  // -1 for "none" because 0 is a handle.
  s->monitor_kind = 2;
  s->last_start = 0x3D;
  s->shown_port = -1;
  s->shown_screen = -1;
  for (const char* line : kBanner) VdPrint(line);
  if (argc >= 2 && argv[1][0] == '?') {
    Help();
    VdSetSegment(previous);
    Exit(1);
  }
  int base = FindVramBase();
  if (base < 0) Fail("\r\nVideo driver: *** VRAM driver not found;", previous);
  s->base_int = uint16_t(base);
  r = Regs{};
  r.ax = 0x0800;
  VdVramCall(r);
  if (r.carry()) Fail("\r\nVideo driver: *** can't call VRAM driver\r\n", previous);
  s->info_off = r.bx;
  s->info_seg = r.dx;
  std::string bad;
  switch (Options(argc, argv, &bad)) {
    case Parse::kOk:
      break;
    case Parse::kIllegal:
      VdPrint("\r\n*** Error -- driver NOT installed; illegal option: ");
      VdPrint(bad.c_str());
      Help();
      VdSetSegment(previous);
      Exit(1);
    case Parse::kKandN:
      Fail("*** Can't specify both -K and -N.\r\n", previous);
    case Parse::kSingleVideo:
      Fail("*** Can't specify -S with -N, -Y or -P.\r\n", previous);
  }
  // The command-line choices are kept apart from the working fields, so they are still known if
  // those change later.
  s->cmd_monitor_kind = s->monitor_kind;
  s->cmd_single = s->single;
  s->cmd_yc = s->yc;
  s->cmd_pal = s->pal;
  r = Regs{};
  r.ax = 0x0B05;
  // The size goes in as SI:CX and the start address comes back as DX:BX.
  r.cx = uint16_t(s->mem_size);
  r.si = uint16_t(s->mem_size >> 16);
  VdVramCall(r);
  if (r.carry()) Fail("\r\nVideo driver: *** VRAM allocation failed;", previous);
  s->mem_start = uint32_t(r.dx) << 16 | r.bx;
  s->mem_end = s->mem_start + s->mem_size;
  // The thunks must be in place before VdHardwareSetup, which points the board interrupt at one of
  // them and enables it.
  uint32_t base_lin = uint32_t(seg) * 16;
  ThunkPlace(base_lin + kVdEntryOffset, kThunkVidEntry);
  Poke16(base_lin + kVdMarkOffset, kVdIrqMark);
  ThunkPlace(base_lin + kVdShareIrqOffset, kThunkVidShareIrq);
  ThunkPlace(base_lin + kVdPlainIrqOffset, kThunkVidPlainIrq);
  // The set-up may move the board-memory window, so the mapping found here is put back whether it
  // succeeds or not.
  VdSaveMapping();
  int16_t st = VdHardwareSetup();
  VdRestoreMapping();
  if (st < 0) {
    // By now the board interrupt is hooked; it has to be released first, or its vector would point
    // into memory DOS is about to free.
    VdUnhookBoard();
    Fail("\r\nVideo driver: *** Hardware setup failed;", previous);
  }
  VidDrvHdr* h = ArenaAt<VidDrvHdr>(base_lin + kVdHdrOffset);
  // The old vector has to be read before SetVector replaces it; the header keeps it next to the
  // entry address and the signature.
  FarPtr prev = GetVector(uint8_t(s->base_int));
  h->irq_vector = s->irq_vector;
  h->prev_off = prev.off;
  h->prev_seg = prev.seg;
  h->entry_off = kVdEntryOffset;
  h->entry_seg = seg;
  h->signature = kVdSignature;
  SetVector(uint8_t(s->base_int), MakeFar(seg, kVdEntryOffset));
  VdPrint("Video Driver installed\r\n");
  r = Regs{};
  // Function 31h ends the program but keeps its memory; DX = 10h paragraphs are the 256 bytes of
  // the PSP.
  r.ax = 0x3100;
  r.dx = 0x10;  // the PSP; the driver's block is its own and stays with it
  Int86(0x21, r);
  return 0;
}
