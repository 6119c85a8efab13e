// The board bus: DRAM and the register pages with their side effects.
//
// Definitions:
//   true page i   page i (0 status, 1 control, 2 display block, 3 parameter)
//                 of the reg file: the registers' values.
//   shadow page   the copy a window slot shows; refreshed from the true page
//                 after every register write through the bus and when a slot
//                 is mapped onto it; a display field writes its two status
//                 words into both. The words a read computes (audio reply
//                 and status, display line, indexed parameter) are written
//                 in as a bus read would give them, whenever they may have
//                 changed and at every HostYield.
//
// Invariants:
//   1. Only this file changes true pages (and board_fields.cpp, through
//      BoardSetStatus, at a display field).
//   2. Without a display register block (display_block = no) its page reads
//      as zero and ignores writes.
#include <cstring>

#include "platform/board/board_state.h"
#include "platform/machine/clock.h"
#include "platform/machine/machine.h"

namespace {

BoardAudioHook g_audio_hook = nullptr;
BoardParamHook g_param_hook = nullptr;

constexpr uint32_t kFirstRegisterPage = kBoardStatusPage >> 13;  // 7C0h

uint8_t* TruePage(int n, int i) { return BoardRegFile(n) + kRegTrue + uint32_t(i) * kBoardPageSize; }
uint8_t* Routine(int n, int entry) { return BoardRegFile(n) + kRegRoutines + uint32_t(entry + 1) * 6; }
uint8_t* Indexed(int n, uint16_t index) { return BoardRegFile(n) + kRegIndexed + uint32_t(index % kIndexedParams) * 2; }

uint16_t TrueWord(int n, int i, uint32_t off) { return Get16(TruePage(n, i) + (off & (kBoardPageSize - 2))); }
void SetTrueWord(int n, int i, uint32_t off, uint16_t v) { Put16(TruePage(n, i) + (off & (kBoardPageSize - 2)), v); }
uint16_t Param(int n, int w) { return TrueWord(n, 3, uint32_t(w) * 2); }
void SetParam(int n, int w, uint16_t v) { SetTrueWord(n, 3, uint32_t(w) * 2, v); }

bool PageUsable(int n, int i) { return i != 2 || BoardRecOf(n)->display_block != 0; }

// The display line the beam is on: 262 lines a field, counted from the
// field's start.
uint16_t CurrentLine(int n) {
  uint32_t f = BoardFieldCount(n);
  uint64_t start = BoardFieldTime(n, f), next = BoardFieldTime(n, f + 1), now = ClockNow();
  if (now < start || next <= start) return 0;
  return uint16_t(((now - start) * 262) / (next - start));
}

// Parameter 128 as it reads: the interrupt causes, in the true page and its
// shadow.
void SetCauses(int n, uint16_t causes) {
  SetParam(n, kParamStart, causes);
  Put16(BoardRegFile(n) + kRegShadow + 3 * kBoardPageSize + kParamStart * 2, causes);
}

void AudioTake(int n, BoardAudioKind kind, uint16_t v) {
  BoardRec* r = BoardRecOf(n);
  if (kind == kAudioCommandWord) r->fifo_words = uint16_t(r->fifo_words + 1);
  if (kind == kAudioBootByte) r->boot_bytes = uint16_t(r->boot_bytes + 1);
  if (g_audio_hook) g_audio_hook(n, kind, v);
}

uint16_t AudioStatus(int n) { return uint16_t(BoardRecOf(n)->audio_status | kAudioBootReady); }
uint16_t IndexedData(int n) { return Get16(Indexed(n, Param(n, kParamIndex))); }
uint8_t* Shadow(int n, int i) { return BoardRegFile(n) + kRegShadow + uint32_t(i) * kBoardPageSize; }

// The computed words of page i into its shadow.
void ShadowComputed(int n, int i) {
  if (!PageUsable(n, i)) return;
  uint8_t* sh = Shadow(n, i);
  if (i == 1) {
    Put16(sh + kCtlAudioReply, BoardRecOf(n)->audio_reply);
    Put16(sh + kCtlAudioStatus, AudioStatus(n));
  } else if (i == 3) {
    Put16(sh + kParamLine * 2, CurrentLine(n));
    Put16(sh + kParamIndexedData * 2, IndexedData(n));
  }
}

uint16_t RegisterRead16(int n, int i, uint32_t off) {
  if (!PageUsable(n, i)) return 0;
  off &= kBoardPageSize - 2;
  BoardRec* r = BoardRecOf(n);
  if (i == 1 && off == kCtlAudioReply) {
    r->audio_status = uint16_t(r->audio_status & ~kAudioReplyReady);
    ShadowComputed(n, 1);
    return r->audio_reply;
  }
  if (i == 1 && off == kCtlAudioStatus) return AudioStatus(n);
  if (i == 3 && off == kParamLine * 2) return CurrentLine(n);
  if (i == 3 && off == kParamStart * 2) {  // the latched interrupt causes: a read takes them
    uint16_t causes = TrueWord(n, 3, off);
    SetCauses(n, 0);
    return causes;
  }
  if (i == 3 && off == kParamIndexedData * 2) return IndexedData(n);
  return TrueWord(n, i, off);
}

void RegisterWrite16(int n, int i, uint32_t off, uint16_t v) {
  if (!PageUsable(n, i)) return;
  off &= kBoardPageSize - 2;
  BoardRec* r = BoardRecOf(n);
  switch (i) {
    case 0:  // the status page is the board's to write
      return;
    case 1:
      if (off == kCtlAudioFifo) {
        AudioTake(n, kAudioCommandWord, v);
        break;
      }
      if (off == kCtlAudioReply || off == kCtlAudioStatus) return;  // read-only
      SetTrueWord(n, 1, off, v);
      break;
    case 2:
      if (off == kDisplayCommandWord) {
        SetTrueWord(n, 2, off, uint16_t(v & ~kDisplayReady));
        uint64_t at = ClockNow() + kDisplayCommandUs;
        r->ready_at_lo = uint32_t(at);
        r->ready_at_hi = uint32_t(at >> 32);
        ClockSchedule(
            at, [](void* ctx) { BoardDisplayReadyEvent(int(reinterpret_cast<intptr_t>(ctx))); },
            reinterpret_cast<void*>(intptr_t(n)), "board display block");
        break;
      }
      SetTrueWord(n, 2, off, v);
      break;
    case 3: {
      uint32_t w = off / 2;
      if (w == kParamLine) return;
      if (w == kParamStart) {  // the start word; the word reads back as the status
        r->start_word = v;
        BoardRefreshShadow(n, i);
        if (g_param_hook) g_param_hook(n, uint16_t(w), v);
        return;
      }
      SetParam(n, int(w), v);
      if (w == kParamRoutineWrite && int16_t(v) >= -1 && int16_t(v) <= 2000) {
        uint8_t* e = Routine(n, int16_t(v));
        for (int k = 0; k < 3; ++k) Put16(e + 2 * k, Param(n, kParamRoutineData + 2 - k));
      } else if (w == kParamRoutineRead && int16_t(v) >= -1 && int16_t(v) <= 2000) {
        const uint8_t* e = Routine(n, int16_t(v));
        for (int k = 0; k < 3; ++k) SetParam(n, kParamRoutineData + 2 - k, Get16(e + 2 * k));
      } else if (w == kParamIndexedData) {
        Put16(Indexed(n, Param(n, kParamIndex)), v);
      }
      BoardRefreshShadow(n, i);
      if (g_param_hook) g_param_hook(n, uint16_t(w), v);
      return;
    }
  }
  BoardRefreshShadow(n, i);
}

uint32_t DramSize(int n) { return BoardRecOf(n)->dram_size; }

}  // namespace

int BoardRegisterPageIndex(uint32_t page) {
  if (page < kFirstRegisterPage || (page - kFirstRegisterPage) % 0x10 != 0) return -1;
  uint32_t i = (page - kFirstRegisterPage) / 0x10;
  return i < 4 ? int(i) : -1;
}

void BoardRefreshShadow(int n, int i) {
  std::memcpy(Shadow(n, i), TruePage(n, i), kBoardPageSize);
  ShadowComputed(n, i);
}

void BoardShadowComputed(int n) {
  ShadowComputed(n, 1);
  ShadowComputed(n, 3);
}

void BoardRefreshAllShadows(int n) {
  for (int i = 0; i < 4; ++i)
    if (PageUsable(n, i)) BoardRefreshShadow(n, i);
}

void BoardRegistersReset(int n) {
  std::memset(BoardRegFile(n), 0, kRegFileSize);
  BoardRec* r = BoardRecOf(n);
  r->ready_at_lo = r->ready_at_hi = 0;
  SetTrueWord(n, 2, kDisplayCommandWord, kDisplayReady);
  BoardRefreshAllShadows(n);
}

void BoardDisplayReadyEvent(int n) {
  if (!BoardPresent(n)) return;
  BoardRec* r = BoardRecOf(n);
  uint64_t at = (uint64_t(r->ready_at_hi) << 32) | r->ready_at_lo;
  if (at == 0 || ClockNow() < at) return;  // a later command is still pending
  r->ready_at_lo = 0;
  r->ready_at_hi = 0;
  SetTrueWord(n, 2, kDisplayCommandWord, uint16_t(TrueWord(n, 2, kDisplayCommandWord) | kDisplayReady));
  BoardRefreshShadow(n, 2);
}

// Only the two words change, in the true pages and their shadows (a field
// comes 60 times a second, for every program of the machine). The causes
// add to those not yet read.
void BoardSetStatus(int n, uint16_t status, uint16_t causes) {
  const uint32_t status_off = kBoardStatusWord - kBoardStatusPage;
  SetTrueWord(n, 0, status_off, status);
  Put16(BoardRegFile(n) + kRegShadow + status_off, status);
  SetCauses(n, uint16_t(Param(n, kParamStart) | causes));
}

uint16_t BoardRead16(int n, uint32_t addr) {
  if (!BoardPresent(n)) return 0xFFFF;
  addr &= kBoardAddressMask & ~1u;
  if (addr + 2 <= DramSize(n)) return Get16(BoardDram(n) + addr);
  int i = BoardRegisterPageIndex(addr >> 13);
  return i < 0 ? 0 : RegisterRead16(n, i, addr);
}

void BoardWrite16(int n, uint32_t addr, uint16_t v) {
  if (!BoardPresent(n)) return;
  addr &= kBoardAddressMask & ~1u;
  if (addr + 2 <= DramSize(n)) {
    Put16(BoardDram(n) + addr, v);
    return;
  }
  int i = BoardRegisterPageIndex(addr >> 13);
  if (i >= 0) RegisterWrite16(n, i, addr, v);
}

uint8_t BoardRead8(int n, uint32_t addr) {
  addr &= kBoardAddressMask;
  if (BoardPresent(n) && addr < DramSize(n)) return BoardDram(n)[addr];
  uint16_t w = BoardRead16(n, addr);
  return uint8_t((addr & 1) ? w >> 8 : w);
}

void BoardWrite8(int n, uint32_t addr, uint8_t v) {
  if (!BoardPresent(n)) return;
  addr &= kBoardAddressMask;
  if (addr < DramSize(n)) {
    BoardDram(n)[addr] = v;
    return;
  }
  int i = BoardRegisterPageIndex(addr >> 13);
  if (i < 0 || !PageUsable(n, i)) return;
  uint32_t off = addr & (kBoardPageSize - 1);
  if (i == 1 && off == kCtlAudioBoot) {
    AudioTake(n, kAudioBootByte, v);
    return;
  }
  if (i == 1 && off == kCtlAudioBootCtl) {
    AudioTake(n, kAudioBootControl, v);  // reads give the status word's high byte
    return;
  }
  uint16_t w = TrueWord(n, i, off);
  w = (off & 1) ? uint16_t((w & 0x00FF) | (v << 8)) : uint16_t((w & 0xFF00) | v);
  RegisterWrite16(n, i, off & ~1u, w);
}

bool BoardReadBlock(int n, uint32_t addr, void* dst, uint32_t len) {
  if (!BoardPresent(n) || uint64_t(addr) + len > DramSize(n)) return false;
  if (len) std::memcpy(dst, BoardDram(n) + addr, len);
  return true;
}

bool BoardWriteBlock(int n, uint32_t addr, const void* src, uint32_t len) {
  if (!BoardPresent(n) || uint64_t(addr) + len > DramSize(n)) return false;
  if (len) std::memcpy(BoardDram(n) + addr, src, len);
  return true;
}

void BoardSetAudioHook(BoardAudioHook hook) { g_audio_hook = hook; }

void BoardSetParamHook(BoardParamHook hook) { g_param_hook = hook; }

void BoardAudioReply(int n, uint16_t word) {
  if (!BoardPresent(n)) return;
  BoardRec* r = BoardRecOf(n);
  r->audio_reply = word;
  r->audio_status = uint16_t(r->audio_status | kAudioReplyReady);
  ShadowComputed(n, 1);
}
