// The INT 21h register adapter (see dos_int21.h). One entry per function;
// every entry only moves registers and calls the procedure that does the
// work.
//
// Exec (4B00h) loads and runs the child while the caller waits, as DOS
// does; the overlay form (the caller replaced) is DosSpawn(kDosExecOverlay)
// of the runtime layer. A key read (01h, 07h, 08h) with no input left
// returns AL 1Ah with carry set.
#include "platform/dos/dos_int21.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bios/bios.h"
#include "platform/dos/dos_console.h"
#include "platform/dos/dos_device.h"
#include "platform/dos/dos_gate.h"
#include "platform/dos/dos_stdout.h"
#include "platform/dos/dos_exec.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_process.h"
#include "platform/machine/machine.h"

namespace {

// Turns a program's register-level DOS request into a typed call and puts the answer back in the
// same registers. DosInt21 raises the InDOS count, looks for Ctrl-C, lets Dispatch choose by AH
// and lowers the count again. The helpers fetch strings and buffers from the arena through far
// pointers and finish through Ok, Fail or Result, while several older functions answer in AL or AX
// and leave carry alone. Requests that end the program do not come back: they run through End,
// which clears the count itself and exits the process.
std::string Asciiz(FarPtr p, uint32_t max = 128) {
  std::string s;
  uint32_t lin = Linear(p);
  // A string with no zero byte is cut at `max` characters, so a stray pointer cannot make the loop
  // run on.
  for (uint32_t i = 0; i < max; ++i) {
    uint8_t c = Peek8(lin + i);
    if (c == 0) break;
    s += char(c);
  }
  return s;
}

void Ok(Regs& r) { r.set_carry(false); }
// Changes only AX and carry, so a caller can load another register first, as Memory does with BX.
void Fail(Regs& r, int code) {
  r.ax = uint16_t(code);
  r.set_carry(true);
}
// Code 0 means success; AX then keeps the value the program passed in.
void Result(Regs& r, int code) {
  if (code) Fail(r, code);
  else Ok(r);
}

// 01h, 07h and 08h differ only in the two flags: 01h echoes and checks for break, 08h only checks,
// 07h does neither.
void KeyRead(Regs& r, bool echo, bool check_break) {
  uint8_t c;
  if (DosReadKey(echo, true, &c, check_break) != 0) {
    r.set_al(0x1A);
    r.set_carry(true);
    return;
  }
  r.set_al(c);
  r.set_carry(false);
}

void Open(Regs& r) {
  uint16_t h;
  int rc = DosOpen(Asciiz(r.dsdx()).c_str(), r.al(), &h);
  if (rc) return Fail(r, rc);
  r.ax = h;
  Ok(r);
}

void Create(Regs& r, bool exclusive) {
  uint16_t h;
  std::string path = Asciiz(r.dsdx());
  int rc = exclusive ? DosCreateNew(path.c_str(), r.cx, &h) : DosCreate(path.c_str(), r.cx, &h);
  if (rc) return Fail(r, rc);
  r.ax = h;
  Ok(r);
}

// AX returns the count in `done`, which can be less than the CX bytes asked for, for example at
// the end of a file.
void ReadWrite(Regs& r, bool write) {
  uint16_t done = 0;
  uint8_t* p = ArenaPtr(r.dsdx(), r.cx);
  int rc = write ? DosWrite(r.bx, p, r.cx, &done) : DosRead(r.bx, p, r.cx, &done);
  if (rc) return Fail(r, rc);
  r.ax = done;
  Ok(r);
}

void Seek(Regs& r) {
  uint32_t pos;
  // CX:DX is a signed distance: CX FFFFh with DX FFFEh joins to FFFFFFFEh, which is -2, so a
  // program can seek backwards.
  int32_t off = int32_t((uint32_t(r.cx) << 16) | r.dx);
  int rc = DosSeek(r.bx, off, r.al(), &pos);
  if (rc) return Fail(r, rc);
  // The new position is split with its low half in AX: 00012345h gives AX 2345h and DX 0001h.
  r.ax = uint16_t(pos);
  r.dx = uint16_t(pos >> 16);
  Ok(r);
}

void Attr(Regs& r) {
  std::string path = Asciiz(r.dsdx());
  if (r.al() == 0) {
    uint16_t attr;
    int rc = DosGetAttr(path.c_str(), &attr);
    if (rc) return Fail(r, rc);
    r.cx = attr;
    return Ok(r);
  }
  if (r.al() == 1) return Result(r, DosSetAttr(path.c_str(), r.cx));
  Fail(r, 1);
}

void Ioctl(Regs& r) {
  uint16_t ax, dx;
  int rc = DosIoctl(r.bx, r.al(), r.dx, r.dsdx(), r.cx, &ax, &dx);
  if (rc) return Fail(r, rc);
  // Where the answer goes depends on AL: subfunction 0 answers in DX and leaves AX alone, 6 and 7
  // change only AL, so AH still holds 44h, and the others fill AX.
  if (r.al() == 0) r.dx = dx;
  else if (r.al() == 6 || r.al() == 7) r.set_al(uint8_t(ax));
  else r.ax = ax;
  Ok(r);
}

void Cwd(Regs& r) {
  char out[64];
  int rc = DosGetCwd(r.dl(), out);
  if (rc) return Fail(r, rc);
  // Copies the string and its zero only; the rest of the caller's buffer keeps its contents.
  ArenaWrite(Linear(r.dssi()), out, uint32_t(std::strlen(out) + 1));
  r.ax = 0x0100;
  Ok(r);
}

// Failure is told by AX FFFFh alone. Carry is not touched on either path, so Fail and Ok are not
// used here.
void FreeSpace(Regs& r) {
  uint16_t spc, fc, bps, tc;
  if (DosFreeSpace(r.dl(), &spc, &fc, &bps, &tc) != 0) {
    r.ax = 0xFFFF;
    return;
  }
  r.ax = spc;
  r.bx = fc;
  r.cx = bps;
  r.dx = tc;
}

void FcbRename(Regs& r) {
  uint32_t fcb = Linear(r.dsdx());
  if (Peek8(fcb) == 0xFF) fcb += 7;  // extended FCB
  char from[11], to[11];
  // Both names sit in the one FCB, the old at +1 and the new at +11h, each as 11 padded characters
  // without a dot.
  ArenaRead(fcb + 1, from, 11);
  ArenaRead(fcb + 0x11, to, 11);
  r.set_al(DosFcbRename(Peek8(fcb), from, to) == 0 ? 0x00 : 0xFF);
}

void Find(Regs& r, bool first) {
  DosKernel& k = DosK();
  uint32_t dta_lin = Linear(MakeFar(k.dta_seg, k.dta_off));
  DosDta dta;
  // The transfer area holds the state of a running search, so it must be read before DosFindNext
  // can go on. Bytes the call does not set go back as they were.
  ArenaRead(dta_lin, dta.bytes, sizeof dta.bytes);
  int rc = first ? DosFindFirst(Asciiz(r.dsdx()).c_str(), r.cx, &dta) : DosFindNext(&dta);
  ArenaWrite(dta_lin, dta.bytes, sizeof dta.bytes);
  Result(r, rc);
}

void Memory(Regs& r) {
  uint16_t seg, largest;
  int rc;
  switch (r.ah()) {
    case 0x48:
      rc = DosAllocMem(r.bx, DosCurrentPsp(), &seg, &largest);
      // BX is loaded before Fail so that the program learns the largest size it could ask for.
      if (rc) {
        r.bx = largest;
        return Fail(r, rc);
      }
      r.ax = seg;
      return Ok(r);
    case 0x49:
      return Result(r, DosFreeMem(r.es));
    default:
      rc = DosResizeMem(r.es, r.bx, &largest);
      if (rc) {
        r.bx = largest;
        return Fail(r, rc);
      }
      return Ok(r);
  }
}

// Reads the parameter block at ES:BX: the environment segment at +0 and a far pointer to the
// command tail at +2. The tail is a length byte followed by text, which is split into arguments
// for DosSpawn.
void Exec(Regs& r) {
  if (r.al() != 0) return Fail(r, 1);
  std::string program = Asciiz(r.dsdx());
  uint32_t pb = Linear(r.esbx());
  uint16_t env_seg = Peek16(pb);
  FarPtr tail_ptr = PeekFar(pb + 2);
  uint32_t tl = Linear(tail_ptr);
  uint8_t len = Peek8(tl);
  std::string tail;
  // Three things end the tail: its length byte, a carriage return, or the limit of 126 characters.
  for (uint8_t i = 0; i < len && i < 126; ++i) {
    char c = char(Peek8(tl + 1 + i));
    if (c == '\r') break;
    tail += c;
  }
  std::vector<std::string> argv{program};
  size_t i = 0;
  // Splits at runs of spaces and tabs, so " /A  B" adds "/A" and "B". Quotes have no special
  // meaning.
  while (i < tail.size()) {
    while (i < tail.size() && (tail[i] == ' ' || tail[i] == '\t')) ++i;
    size_t j = i;
    while (j < tail.size() && tail[j] != ' ' && tail[j] != '\t') ++j;
    // Trailing blanks leave j equal to i at the end of the tail; the test keeps them from adding
    // an empty argument.
    if (j > i) argv.push_back(tail.substr(i, j - i));
    i = j;
  }
  std::vector<std::string> env;
  if (env_seg != 0) env = DosEnvStrings(env_seg);
  // The child runs outside this DOS call: its own calls (and resident
  // drivers looking at InDOS) must not find DOS busy.
  uint8_t in_dos = Peek8(kDosInDosFlag);
  Poke8(kDosInDosFlag, 0);
  // With environment segment 0 a null pointer is passed, which differs from passing an empty list.
  int rc = DosSpawn(kDosExecWait, program, argv, env_seg ? &env : nullptr);
  // Restores the saved count instead of adding one, so the decrement at the end of DosInt21 still
  // balances.
  Poke8(kDosInDosFlag, in_dos);
  // A negative result is a negated DOS error: -2 reaches the program as AX 2 with carry set.
  if (rc < 0) return Fail(r, -rc);
  Ok(r);
}

void GetDate(Regs& r) {
  // One clock reading supplies all the fields, so they belong to the same moment.
  BiosDateTime t = BiosNow();
  r.cx = t.year;
  r.set_dh(t.month);
  r.set_dl(t.day);
  r.set_al(t.weekday);
}

void GetTime(Regs& r) {
  BiosDateTime t = BiosNow();
  r.set_ch(t.hour);
  r.set_cl(t.minute);
  r.set_dh(t.second);
  r.set_dl(t.hundredths);
}

void Dispatch(Regs& r) {
  DosKernel& k = DosK();
  switch (r.ah()) {
    // No break is needed after this case, 31h or 4Ch: DosTerminate never returns.
    case 0x00: DosTerminate(0, false, 0);
    case 0x01: return KeyRead(r, true, true);
    case 0x02: DosPutChar(r.dl()); r.set_al(r.dl()); return;
    case 0x06:
      // DL FFh selects input, so this function cannot print character FFh.
      if (r.dl() != 0xFF) {
        DosPutChar(r.dl());
        r.set_al(r.dl());
        return;
      } else {
        uint8_t c = 0;
        bool got = DosReadKey(false, false, &c) == 0;
        r.set_al(got ? c : 0);
        // The zero flag separates "no key" from a key whose code is 0, since AL is 0 in both
        // cases.
        r.set_zero(!got);
        return;
      }
    case 0x07: return KeyRead(r, false, false);
    case 0x08: return KeyRead(r, false, true);
    case 0x09: {
      std::string s;
      uint32_t lin = Linear(r.dsdx());
      // Without a '$' the text ends after 65536 characters.
      for (uint32_t i = 0; i < 0x10000; ++i) {
        char c = char(Peek8(lin + i));
        if (c == '$') break;
        s += c;
      }
      DosPutString(s);
      r.set_al('$');
      return;
    }
    case 0x0B: r.set_al(DosKeyWaiting() ? 0xFF : 0x00); return;
    case 0x0E: {
      uint8_t n;
      DosSetDrive(r.dl(), &n);
      r.set_al(n);
      return;
    }
    case 0x17: return FcbRename(r);
    case 0x19: r.set_al(DosGetDrive()); return;
    // Only the address is kept, in the kernel record; Find looks it up again on each call.
    case 0x1A: k.dta_off = r.dx; k.dta_seg = r.ds; return;
    case 0x25: SetVector(r.al(), r.dsdx()); return;
    case 0x2A: return GetDate(r);
    case 0x2B: r.set_al(BiosSetDate(r.cx, r.dh(), r.dl()) == 0 ? 0x00 : 0xFF); return;
    case 0x2C: return GetTime(r);
    case 0x2D: r.set_al(BiosSetTime(r.ch(), r.cl(), r.dh(), r.dl()) == 0 ? 0x00 : 0xFF); return;
    case 0x2F: r.es = k.dta_seg; r.bx = k.dta_off; return;
    case 0x30: r.ax = 0x0005; r.bx = 0; r.cx = 0; return;
    case 0x31: DosTerminate(r.al(), true, r.dx);
    // Any nonzero DL is stored as 1, and an unknown subfunction answers AL FFh without setting
    // carry.
    case 0x33:
      if (r.al() == 0x00) r.set_dl(k.break_flag);
      else if (r.al() == 0x01) k.break_flag = r.dl() ? 1 : 0;
      else if (r.al() == 0x06) { r.bx = 0x0005; r.dx = 0; }
      else r.set_al(0xFF);
      return;
    // Gives out the address of the InDOS byte itself, so a resident program can keep polling it
    // without another call. The offset is 501h & 15 = 1.
    case 0x34: r.es = uint16_t(kDosKernelBase >> 4); r.bx = uint16_t(kDosInDosFlag & 15); return;
    case 0x35: {
      FarPtr v = GetVector(r.al());
      r.es = v.seg;
      r.bx = v.off;
      return;
    }
    case 0x36: return FreeSpace(r);
    case 0x39: return Result(r, DosMkdir(Asciiz(r.dsdx()).c_str()));
    case 0x3A: return Result(r, DosRmdir(Asciiz(r.dsdx()).c_str()));
    case 0x3B: return Result(r, DosChdir(Asciiz(r.dsdx()).c_str()));
    case 0x3C: return Create(r, false);
    case 0x3D: return Open(r);
    case 0x3E: return Result(r, DosClose(r.bx));
    case 0x3F: return ReadWrite(r, false);
    case 0x40: return ReadWrite(r, true);
    case 0x41: return Result(r, DosDelete(Asciiz(r.dsdx()).c_str()));
    case 0x42: return Seek(r);
    case 0x43: return Attr(r);
    case 0x44: return Ioctl(r);
    case 0x45: {
      uint16_t copy;
      int rc = DosDup(r.bx, &copy);
      if (rc) return Fail(r, rc);
      r.ax = copy;
      return Ok(r);
    }
    case 0x46: return Result(r, DosForceDup(r.bx, r.cx));
    case 0x47: return Cwd(r);
    case 0x48:
    case 0x49:
    case 0x4A: return Memory(r);
    case 0x4B: return Exec(r);
    case 0x4C: DosTerminate(r.al(), false, 0);
    // Type goes in AH and code in AL: type 3 with code 5 gives 0305h.
    case 0x4D: r.ax = uint16_t((k.exit_type << 8) | (k.exit_code & 0xFF)); return;
    case 0x4E: return Find(r, true);
    case 0x4F: return Find(r, false);
    case 0x50: k.cur_psp = r.bx; return;
    case 0x51:
    case 0x62: r.bx = DosCurrentPsp(); return;
    case 0x52: {
      DosLinkEmsDevice();
      FarPtr l = DosListOfLists();
      r.es = l.seg;
      r.bx = l.off;
      return;
    }
    case 0x56: {
      std::string from = Asciiz(r.dsdx()), to = Asciiz(r.esdi());
      return Result(r, DosRename(from.c_str(), to.c_str()));
    }
    case 0x57: {
      if (r.al() == 0) {
        uint16_t t, d;
        int rc = DosGetFileTime(r.bx, &t, &d);
        if (rc) return Fail(r, rc);
        r.cx = t;
        r.dx = d;
        return Ok(r);
      }
      if (r.al() == 1) return Result(r, DosSetFileTime(r.bx, r.cx, r.dx));
      return Fail(r, 1);
    }
    case 0x5B: return Create(r, true);
    case kDosGateFunction: return DosGateServe();
    default: return Fail(r, 1);
  }
}

}  // namespace

namespace {

// The common way out for every kind of ending. DosInt21 never reaches its decrement from here,
// which is why the InDOS flag is set to 0 outright, whatever its depth.
[[noreturn]] void End(uint8_t code, uint8_t type, uint16_t keep_paras) {
  bool resident = type == 3;
  if (resident) {
    uint16_t largest;
    // The block is never cut below the size of the PSP, however little the program asks to keep.
    DosResizeMem(DosCurrentPsp(), keep_paras < kDosPspParas ? kDosPspParas : keep_paras, &largest);
    MachineEndResident();
  }
  DosStdoutFlush();
  Poke8(kDosInDosFlag, 0);  // the program leaves DOS for good
  DosK().end_type = type;
  DosProcessEnd(resident);
  MachineDetach();
  std::exit(code);
}

}  // namespace

// `keep_paras` matters only when `resident` is true; End ignores it otherwise.
void DosTerminate(uint8_t code, bool resident, uint16_t keep_paras) { End(code, resident ? 3 : 0, keep_paras); }

void DosEndByBreak() { End(0, 1, 0); }

void DosInt21(Regs& r, void*) {
  DosInside inside;
  // A count rather than a switch: a call made inside another leaves the flag nonzero until the
  // outer one finishes.
  Poke8(kDosInDosFlag, uint8_t(Peek8(kDosInDosFlag) + 1));
  // Ctrl-C is looked for at the console functions, and at every call while
  // Ctrl-Break checking is on.
  uint8_t fn = r.ah();
  // The ending functions skip the check, so a pending Ctrl-C cannot replace the exit code they
  // carry.
  if (fn != 0x4C && fn != 0x00 && fn != 0x31) DosCheckBreak(fn >= 0x01 && fn <= 0x0C);
  Dispatch(r);
  Poke8(kDosInDosFlag, uint8_t(Peek8(kDosInDosFlag) - 1));
}

void DosInt20(Regs&, void*) { DosTerminate(0, false, 0); }
