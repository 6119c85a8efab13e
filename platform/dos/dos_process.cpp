// PSP, environment and the running program (see dos_process.h).
#include "platform/dos/dos_process.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos.h"
#include "platform/dos/dos_device.h"
#include "platform/dos/dos_files.h"
#include "platform/dos/dos_kernel.h"
#include "platform/dos/dos_memory.h"
#include "platform/dos/dos_stdout.h"
#include "platform/machine/cpu.h"
#include "platform/machine/machine.h"

namespace {

// Keeps the DOS side of programs in machine memory: a PSP with its handle table, an environment
// block and the refs its handles hold in the system file table. DosNewPsp builds a pending PSP,
// DosProcessAttach adopts it or makes a fresh one, and DosProcessEnd closes it down and hands
// cur_psp to the parent. Programs ended from outside go through EndOther, mostly found by walking
// the MCB chain with EachPsp. A JFT slot and the refs of its entry must change together.
constexpr uint32_t kEnvMax = 0x8000;

// This process's own PSP (0 before attach).
uint16_t g_my_psp = 0;

// The range is checked before memory is touched. A PSP starts one paragraph after its MCB, hence
// the + 1. It must carry the INT 20h bytes and own its own block, which a freed segment no longer
// does.
bool ValidPsp(uint16_t seg) {
  if (seg < kDosFirstMcb + 1 || seg >= kDosMemTop) return false;
  DosPsp* p = DosPspAt(seg);
  return p->int20[0] == 0xCD && p->int20[1] == 0x20 && DosMcbOwner(seg) == seg;
}

void RestoreVectors(DosPsp* p) {
  SetVector(0x22, MakeFar(p->int22_seg, p->int22_off));
  SetVector(0x23, MakeFar(p->int23_seg, p->int23_off));
  SetVector(0x24, MakeFar(p->int24_seg, p->int24_off));
}

// Ends a program's DOS side from outside it (its successor or its parent).
void EndOther(uint16_t seg, bool drop_host) {
  DosPsp* p = DosPspAt(seg);
  for (int h = 0; h < kDosJftSize; ++h) {
    uint8_t idx = p->jft[h];
    if (idx >= kDosSftSize) continue;
    p->jft[h] = 0xFF;
    DosOpenFile* e = DosSft(idx);
    // A system entry keeps its last ref: 2 drops to 1, but 1 stays 1, so ending a program here
    // does not free it.
    if (e->refs == 0 || (e->flags & kDosFileSystem)) {
      if (e->refs > 1) e->refs = uint16_t(e->refs - 1);
      continue;
    }
    e->refs = uint16_t(e->refs - 1);
    (void)drop_host;  // the descriptors were the dead process's or are ours
    if (e->refs == 0) std::memset(e, 0, sizeof(DosOpenFile));
  }
  p->state = kDosPspEnded;
  DosFreeOwnedBy(seg);
}

void SetHost(DosPsp* p, const HostProcess& h) {
  p->host_pid = h.pid;
  p->host_start_lo = uint32_t(h.start);
  p->host_start_hi = uint32_t(h.start >> 32);
}

HostProcess HostOf(const DosPsp* p) {
  return HostProcess{uint32_t(p->host_pid),
                     uint64_t(uint32_t(p->host_start_lo)) | (uint64_t(uint32_t(p->host_start_hi)) << 32)};
}

// Calls fn(seg) for every PSP of the MCB chain; fn returns true when it
// changed the chain (the walk starts again).
template <class F>
void EachPsp(F fn) {
  // Each change restarts the walk at the first MCB, since blocks may have been freed under it. An
  // fn that returns true must leave its PSP unfit for another match, or the same one comes back
  // until the 64 passes run out.
  for (int pass = 0; pass < 64; ++pass) {
    bool again = false;
    uint16_t m = kDosFirstMcb;
    for (int guard = 0; guard < 0xA000; ++guard) {
      DosMcb* mcb = ArenaAt<DosMcb>(uint32_t(m) * 16);
      if (mcb->sig != 'M' && mcb->sig != 'Z') return;
      uint16_t seg = uint16_t(m + 1);
      if (mcb->owner == seg && ValidPsp(seg) && fn(seg)) {
        again = true;
        break;
      }
      if (mcb->sig == 'Z') break;
      m = uint16_t(m + 1 + mcb->size);
    }
    if (!again) return;
  }
}

// How many JFT slots of live programs (running, pending, resident) name
// each system file table entry.
void CountHandles(int count[kDosSftSize]) {
  std::fill(count, count + kDosSftSize, 0);
  EachPsp([&](uint16_t seg) {
    if (DosPspAt(seg)->state != kDosPspEnded)
      for (uint8_t idx : DosPspAt(seg)->jft)
        if (idx < kDosSftSize) ++count[idx];
    return false;
  });
}

std::string ProgramBase(const std::string& program) {
  std::string base = program;
  size_t k = base.find_last_of("\\:/");
  if (k != std::string::npos) base = base.substr(k + 1);
  base = base.substr(0, base.find('.'));
  for (char& c : base) c = char(std::toupper(uint8_t(c)));
  return base.substr(0, 8);
}

}  // namespace

DosPsp* DosPspAt(uint16_t seg) { return ArenaAt<DosPsp>(uint32_t(seg) * 16); }

uint16_t DosCurrentPsp() { return DosK().cur_psp; }

uint8_t* DosJft() {
  uint16_t seg = DosK().cur_psp;
  if (seg == 0) MachineFault("a DOS call without a running program");
  return DosPspAt(seg)->jft;
}

std::vector<std::string> DosEnvStrings(uint16_t env_seg) {
  std::vector<std::string> out;
  if (env_seg == 0) return out;
  uint32_t lin = uint32_t(env_seg) * 16;
  uint32_t end = lin + kEnvMax;
  while (lin < end && Peek8(lin) != 0) {
    std::string s;
    while (lin < end && Peek8(lin) != 0) s += char(Peek8(lin++));
    ++lin;
    out.push_back(s);
  }
  return out;
}

// With the single string "A=1" its NUL sits at offset 3, the empty string at 4, the word at 5 and
// the path at 7.
std::string DosEnvProgram(uint16_t env_seg) {
  if (env_seg == 0) return "";
  uint32_t lin = uint32_t(env_seg) * 16;
  uint32_t end = lin + kEnvMax;
  while (lin < end && Peek8(lin) != 0) {
    while (lin < end && Peek8(lin) != 0) ++lin;
    ++lin;
  }
  lin += 1;  // the empty string
  if (Peek16(lin) == 0) return "";
  lin += 2;
  std::string s;
  while (lin < end && Peek8(lin) != 0) s += char(Peek8(lin++));
  return s;
}

const char* DosGetEnv(const char* name) {
  static std::string value;
  uint16_t psp = DosK().cur_psp;
  if (psp == 0) return nullptr;
  size_t n = std::strlen(name);
  for (const std::string& s : DosEnvStrings(DosPspAt(psp)->env)) {
    // The size test makes s[n] a real character, and the '=' test stops "PA" from matching
    // "PATH=...".
    if (s.size() > n && s.compare(0, n, name) == 0 && s[n] == '=') {
      value = s.substr(n + 1);
      return value.c_str();
    }
  }
  return nullptr;
}

int DosMakeEnv(const std::vector<std::string>& strings, const std::string& program,
               uint16_t owner, uint16_t* seg) {
  std::string block;
  for (const std::string& s : strings) {
    block += s;
    block += '\0';
  }
  block += '\0';
  block += '\x01';
  block += '\0';
  block += program;
  block += '\0';
  if (block.size() > kEnvMax) return 8;
  uint16_t largest;
  uint16_t paras = uint16_t((block.size() + 15) / 16);
  int rc = DosAllocMem(paras, owner, seg, &largest);
  if (rc != 0) return rc;
  ArenaFill(uint32_t(*seg) * 16, 0, uint32_t(paras) * 16);
  ArenaWrite(uint32_t(*seg) * 16, block.data(), uint32_t(block.size()));
  return 0;
}

int DosNewPsp(const std::string& program, const std::vector<std::string>& env,
              const std::string& tail, uint16_t parent, const uint8_t* jft_from, uint16_t* psp) {
  uint16_t seg, largest;
  // The segment is not known until the block is allocated, so DOS owns it for a moment before it
  // becomes its own owner. The environment gets the same owner, which lets DosFreeOwnedBy release
  // both together.
  int rc = DosAllocMem(kDosPspParas, kDosOwnerDos, &seg, &largest);
  if (rc != 0) return rc;
  DosMcbSetOwner(seg, seg);
  uint16_t env_seg;
  rc = DosMakeEnv(env, program, seg, &env_seg);
  if (rc != 0) {
    DosFreeMem(seg);
    return rc;
  }
  std::string name = ProgramBase(program);
  DosMcbSetName(seg, name);
  DosMcbSetName(env_seg, name);
  DosPsp* p = DosPspAt(seg);
  std::memset(p, 0, sizeof(DosPsp));
  p->int20[0] = 0xCD;
  p->int20[1] = 0x20;
  p->mem_top = uint16_t(seg + kDosPspParas);
  FarPtr v22 = GetVector(0x22), v23 = GetVector(0x23), v24 = GetVector(0x24);
  p->int22_off = v22.off;
  p->int22_seg = v22.seg;
  p->int23_off = v23.off;
  p->int23_seg = v23.seg;
  p->int24_off = v24.off;
  p->int24_seg = v24.seg;
  // A program without a DOS parent is its own parent; DosProcessEnd tests for this and then leaves
  // cur_psp alone.
  p->parent = parent == 0 ? seg : parent;
  std::memset(p->jft, 0xFF, sizeof(p->jft));
  if (jft_from) {
    for (int h = 0; h < kDosJftSize; ++h) {
      uint8_t idx = jft_from[h];
      if (idx >= kDosSftSize) continue;
      DosOpenFile* e = DosSft(idx);
      // Inherited handles keep their slot numbers, and a slot left out stays FFh. Each copied slot
      // adds a ref, so the entry stays in use until the last program naming it lets go.
      if (e->refs == 0 || (e->access & 0x80)) continue;
      p->jft[h] = idx;
      e->refs = uint16_t(e->refs + 1);
    }
  } else {
    DosStandardJft(p->jft);
  }
  p->env = env_seg;
  p->jft_size = kDosJftSize;
  p->jft_off = 0x18;
  p->jft_seg = seg;
  p->version = 0x0005;
  p->state = kDosPspPending;
  // While pending, the PSP carries its maker's identity, so DosReclaimDead can free it if the
  // maker dies before the program starts.
  SetHost(p, MachineThisProcess());
  p->int21[0] = 0xCD;
  p->int21[1] = 0x21;
  p->int21[2] = 0xCB;
  std::memset(p->fcb1 + 1, ' ', 11);
  std::memset(p->fcb2 + 1, ' ', 11);
  // The tail field has 127 bytes and the CR needs one, so 126 is the limit; tail_len does not
  // count the CR.
  std::string t = tail.size() > 126 ? tail.substr(0, 126) : tail;
  p->tail_len = uint8_t(t.size());
  std::memcpy(p->tail, t.data(), t.size());
  p->tail[t.size()] = '\r';
  *psp = seg;
  return 0;
}

void DosDiscardPsp(uint16_t psp) {
  if (ValidPsp(psp)) EndOther(psp, false);
}

void DosProcessAttach() {
  if (g_my_psp != 0) {
    // Back from a spawned child: this program runs again.
    DosK().cur_psp = g_my_psp;
    DosReclaimDead();
    return;
  }
  DosKernel& k = DosK();
  // No program is inside DOS while one attaches (a killed one may have been).
  Poke8(kDosInDosFlag, 0);
  // Done before a PSP is allocated, so the memory and file entries of dead programs are available
  // to this one.
  DosReclaimDead();
  const char* handed = std::getenv(kDosPspEnvVar);
  uint16_t seg = handed ? uint16_t(std::strtoul(handed, nullptr, 16)) : 0;
  // Removed at once so that a program started from here does not inherit the name of a PSP already
  // taken.
  unsetenv(kDosPspEnvVar);
  if (seg != 0 && ValidPsp(seg) && DosPspAt(seg)->state == kDosPspPending) {
    DosPsp* p = DosPspAt(seg);
    p->state = kDosPspRunning;
    uint16_t replaced = p->replaced;
    p->replaced = 0;
    // The replaced caller is ended only now that its successor runs. Files that both name stay
    // open, because the successor's JFT holds its own ref.
    if (replaced != 0 && ValidPsp(replaced)) EndOther(replaced, false);
  } else {
    std::string program = DosReadConfig().system_dir + "\\" + MachineProgramName() + ".EXE";
    std::vector<std::string> env = DosEnvStrings(k.master_env);
    if (DosNewPsp(program, env, "", 0, nullptr, &seg) != 0)
      MachineFault("no DOS memory for the PSP of %s", MachineProgramName().c_str());
    DosPspAt(seg)->state = kDosPspRunning;
  }
  SetHost(DosPspAt(seg), MachineThisProcess());
  g_my_psp = seg;
  k.cur_psp = seg;
  // The default DTA overlaps the command tail at 80h, so a program that wants the tail must read
  // it before DOS writes to the DTA.
  FarPtr dta = MakeFar(seg, 0x80);
  k.dta_off = dta.off;
  k.dta_seg = dta.seg;
  DosStdoutAttach();
}

int DosReclaimDead() {
  int ended = 0;
  EachPsp([&](uint16_t seg) {
    DosPsp* p = DosPspAt(seg);
    if (seg == g_my_psp || (p->state != kDosPspRunning && p->state != kDosPspPending)) return false;
    HostProcess h = HostOf(p);
    if (h.pid == 0 || MachineProcessAlive(h)) return false;
    EndOther(seg, true);
    ++ended;
    return true;
  });
  // Entries a killed program was opening or closing: no live program names
  // them. Their host descriptors were the dead process's: the kinds are not
  // asked to close them.
  int count[kDosSftSize];
  // Counted after the walk, so slots of programs just ended no longer hold entries. Only entries
  // with a count of 0 are wiped; a nonzero count that differs from refs is left.
  CountHandles(count);
  for (int i = 0; i < kDosSftSize; ++i) {
    DosOpenFile* e = DosSft(i);
    if ((e->flags & kDosFileSystem) || e->refs == 0 || count[i] != 0) continue;
    std::memset(e, 0, sizeof(DosOpenFile));
  }
  return ended;
}

void DosProcessDetach() {}

void DosProcessEnd(bool resident) {
  if (g_my_psp == 0) return;
  // Captured output leaves through handle 1, so it must be flushed before DosCloseAll.
  DosStdoutFlush();
  DosKernel& k = DosK();
  k.cur_psp = g_my_psp;
  DosPsp* p = DosPspAt(g_my_psp);
  if (p->state == kDosPspRunning) {
    DosCloseAll();
    RestoreVectors(p);
    if (resident) {
      p->state = kDosPspResident;
    } else {
      p->state = kDosPspEnded;
      DosFreeOwnedBy(g_my_psp);
    }
  }
  uint16_t parent = p->parent;
  if (parent != g_my_psp && ValidPsp(parent)) k.cur_psp = parent;
  g_my_psp = 0;
}

void DosReapChildren(uint16_t parent) {
  EachPsp([&](uint16_t seg) {
    DosPsp* p = DosPspAt(seg);
    // A program started from outside DOS names itself as parent, so without the first test it
    // would end itself here.
    if (seg == parent || p->parent != parent || (p->state != kDosPspRunning && p->state != kDosPspPending))
      return false;
    EndOther(seg, true);
    return true;
  });
}

bool DosHandlesCheck(std::string* why) {
  int count[kDosSftSize];
  CountHandles(count);
  for (int i = 0; i < kDosSftSize; ++i) {
    DosOpenFile* e = DosSft(i);
    // System entries are skipped because EndOther keeps a ref on them even when no handle names
    // them.
    if (e->flags & kDosFileSystem) continue;
    if (e->refs != count[i]) {
      *why = "system file table entry " + std::to_string(i) + " (" + std::string(e->name11, 11) +
             ") has refs " + std::to_string(e->refs) + " but " + std::to_string(count[i]) +
             " handles name it";
      return false;
    }
  }
  return true;
}
