// Hand-built command lists for the display-processor tests, in the list
// format the player and the libraries write: in-use word, progress word,
// a wait command, then commands each followed by a new wait command; a
// command is handed over by clearing the previous wait marker.
#pragma once
#include <string>
#include <vector>

#include "platform/board/board.h"
#include "platform/board/board_assets.h"
#include "platform/board/codec.h"
#include "platform/board/dp.h"
#include "platform/board/sim.h"
#include "platform/machine/clock.h"
#include "tests/board/board_test_util.h"

inline uint32_t Routine(DpFunction f) { return BoardRoutineAddress(kBoardRoutineBase, f); }

inline void Put(uint32_t addr, uint16_t v) { BoardWrite16(0, addr, v); }
inline uint16_t Word(uint32_t addr) { return BoardRead16(0, addr); }
inline uint8_t Byte(uint32_t addr) { return BoardRead8(0, addr); }

struct TestList {
  uint32_t start;
  uint32_t write;  // where the next command begins

  explicit TestList(uint32_t s) : start(s), write(s + 12) {
    Put(s, 1);
    Put(s + 2, uint16_t(s));
    PutWait(s + 4);
  }
  void PutWait(uint32_t at) const {
    Put(at, uint16_t(Routine(kDpIdle) >> 16));
    Put(at + 2, uint16_t(Routine(kDpIdle)));
    Put(at + 4, kDpMarker);
    Put(at + 6, uint16_t(start + 2));
    Put(at + 8, 0xDFDF);
  }
  // Appends raw words, then the wait command, then hands them over.
  uint32_t Raw(const std::vector<uint16_t>& words) {
    uint32_t at = write;
    for (size_t i = 0; i < words.size(); ++i) Put(at + 2 * uint32_t(i), words[i]);
    PutWait(at + 2 * uint32_t(words.size()));
    Put(at - 4, 0);
    write = at + 2 * uint32_t(words.size()) + 8;
    return at;
  }
  static void Entry(std::vector<uint16_t>* w, uint32_t routine) {
    w->push_back(uint16_t(routine >> 16));
    w->push_back(uint16_t(routine));
  }
  static void Addr(std::vector<uint16_t>* w, uint32_t a) {
    w->push_back(uint16_t(a));
    w->push_back(uint16_t(a >> 16));
  }
  // [vparm][0][N][N words][work routine]
  uint32_t Command(const std::vector<uint16_t>& params, DpFunction f) {
    std::vector<uint16_t> w;
    Entry(&w, Routine(kDpParm));
    w.push_back(0);
    w.push_back(uint16_t(params.size()));
    w.insert(w.end(), params.begin(), params.end());
    Entry(&w, Routine(f));
    return Raw(w);
  }
  // Chains this list to `next` as the player does (store 0 into this
  // list's in-use word, jump to next's wait command).
  void ChainTo(const TestList& next) {
    std::vector<uint16_t> w;
    Entry(&w, Routine(kDpParm));
    w.insert(w.end(), {0, 1, 0});
    Entry(&w, Routine(kDpDtoV16));
    w.push_back(1);
    Addr(&w, start);
    w.push_back(1);
    Entry(&w, Routine(kDpJump));
    Addr(&w, next.start + 4);
    Raw(w);
  }
  bool Done() const { return Word(start + 2) >= uint16_t(write - 4); }
};

// A text command as the caption builder puts it: the text rides in the
// list behind a jump, then the text function's 14 parameters.
inline void TextCmd(TestList& l, uint32_t font, uint32_t dst, const std::string& caption, uint16_t height,
                    uint8_t colour = 235) {
  uint32_t text_at = l.write + 8;
  std::vector<uint16_t> w;
  TestList::Entry(&w, Routine(kDpJump));
  uint32_t words = uint32_t(caption.size() + 2) / 2;
  TestList::Addr(&w, text_at + 2 * words);
  for (uint32_t i = 0; i < words; ++i) {
    uint8_t lo = i * 2 < caption.size() ? uint8_t(caption[i * 2]) : 0;
    uint8_t hi = i * 2 + 1 < caption.size() ? uint8_t(caption[i * 2 + 1]) : 0;
    w.push_back(uint16_t(lo | hi << 8));
  }
  TestList::Entry(&w, Routine(kDpParm));
  w.push_back(0);
  w.push_back(14);
  TestList::Addr(&w, font);
  TestList::Addr(&w, text_at);
  TestList::Addr(&w, dst);
  w.insert(w.end(), {512, 1, 0, 1, colour, 255, 32, height});
  TestList::Entry(&w, Routine(kDpText));
  l.Raw(w);
}

// Writes the packed picture into a display buffer's planes.
inline void PutPicture(uint32_t luma, uint32_t chroma, const std::vector<uint8_t>& p) {
  for (uint32_t y = 0; y < 240; ++y) BoardWriteBlock(0, luma + 512 * y, p.data() + 256 * y, 256);
  for (uint32_t y = 0; y < 60; ++y) {
    BoardWriteBlock(0, chroma + 256 * y, p.data() + kCodecLumaBytes + 64 * y, 64);
    BoardWriteBlock(0, chroma + 0x80 + 256 * y, p.data() + kCodecLumaBytes + kCodecChromaBytes + 64 * y, 64);
  }
}

inline std::vector<uint8_t> GetPicture(uint32_t luma, uint32_t chroma) {
  std::vector<uint8_t> p(kCodecRawBytes);
  for (uint32_t y = 0; y < 240; ++y) BoardReadBlock(0, luma + 512 * y, p.data() + 256 * y, 256);
  for (uint32_t y = 0; y < 60; ++y) {
    BoardReadBlock(0, chroma + 256 * y, p.data() + kCodecLumaBytes + 64 * y, 64);
    BoardReadBlock(0, chroma + 0x80 + 256 * y, p.data() + kCodecLumaBytes + kCodecChromaBytes + 64 * y, 64);
  }
  return p;
}

// Parameter-page access through the bus, as the video driver does it.
inline void SetIndexed(uint16_t index, uint16_t v) {
  Put(kBoardParamPage + 2 * kParamIndex, index);
  Put(kBoardParamPage + 2 * kParamIndexedData, v);
}
inline void StartAt(uint32_t addr, uint16_t low_index = kDpStartLow) {
  SetIndexed(low_index, uint16_t(addr));
  SetIndexed(uint16_t(low_index + 1), uint16_t(addr >> 16));
  Put(kBoardParamPage + 2 * kParamStart, kDisplayRun);
}

inline std::unique_ptr<TestMachine> DpMachine(const char* dp_speed = "16") {
  BoardRegister();
  BoardSimRegister();
  auto m = BoardMachine({{"dram", "2M"}, {"dp_speed", dp_speed}});
  BoardLoadRoutines(0);
  return m;
}

// Waits on the machine clock (at most `us`) until the list is done.
inline bool WaitDone(const TestList& l, uint64_t us = 200000) {
  uint64_t end = ClockNow() + us;
  while (!l.Done() && ClockNow() < end && !DpGetStatus(0).error) HostYield();
  return l.Done();
}
