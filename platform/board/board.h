// The digital-video board: its memory, its register pages, the host windows
// onto both, its port transfer channels and its display-field interrupt.
//
// A machine has up to four boards ([board0] to [board3] of machine.ini).
// Board n keeps its DRAM in "board<n>.bin" of the machine directory and its
// register state in "board<n>.reg"; both are shared by every program of the
// machine, so what one program leaves in board memory the next one finds.
//
// Board addresses are 24 bits:
//   000000h - DRAM size-1   DRAM
//   F80000h - F81FFFh       status page: the board status word at F80014h
//   FA0000h - FA1FFFh       control page: output timing, output word, audio
//                           processor boot port, FIFO, reply and status
//   FC0000h - FC1FFFh       display register block (ready bit in byte 27)
//   FE0000h - FE1FFFh       parameter page of the display processor
// Anything else reads as zero and ignores writes.
//
// Registers are reached only through this bus API (BoardRead16/BoardWrite16,
// or the window accessors that decode the selected page register), which is
// where their side effects happen. A host window slot showing a register page
// shows a shadow copy kept current for reads (computed registers included,
// without a read's side effect); a write through the window lands in the
// shadow only and changes nothing on the board (the next refresh of that
// page overwrites it).
#pragma once
#include <cstdint>

#include "platform/machine/arena.h"

constexpr int kBoardMax = 4;
constexpr uint32_t kBoardPageSize = 0x2000;  // one window slot, 8 KB
constexpr uint32_t kBoardAddressMask = 0xFFFFFF;

constexpr uint32_t kBoardStatusPage = 0xF80000;
constexpr uint32_t kBoardStatusWord = 0xF80014;
constexpr uint32_t kBoardControlPage = 0xFA0000;
constexpr uint32_t kBoardDisplayBlock = 0xFC0000;
constexpr uint32_t kBoardParamPage = 0xFE0000;

// Board status word bits.
constexpr uint16_t kBoardStatusFrame = 0x4000;  // a display-frame interrupt

// Control page offsets (audio processor and output stage).
constexpr uint16_t kCtlAudioBoot = 0x00;     // byte write: boot byte
constexpr uint16_t kCtlAudioReply = 0x02;    // word read: reply (clears reply ready)
constexpr uint16_t kCtlAudioFifo = 0x04;     // word write: command FIFO
constexpr uint16_t kCtlAudioStatus = 0x06;   // word read
constexpr uint16_t kCtlAudioBootCtl = 0x07;  // byte write
constexpr uint16_t kAudioBootReady = 0x0001, kAudioFifoFull = 0x1000, kAudioReplyReady = 0x2000;

// Display register block: the ready bit is bit 6 of byte 27 (bit 14 of the
// word at 26); a write of the word at 26 clears it until the block has
// taken the value.
constexpr uint16_t kDisplayCommandWord = 26;
constexpr uint16_t kDisplayReady = 0x4000;
constexpr uint64_t kDisplayCommandUs = 100;

// Parameter page words with side effects (word n at FE0000h + 2n).
constexpr uint16_t kParamRoutineWrite = 3;  // stores words 16-18 as routine entry [value]
constexpr uint16_t kParamLine = 7;          // read: the current display line
constexpr uint16_t kParamRoutineData = 16;  // 16, 17, 18: third, second, first word
constexpr uint16_t kParamRoutineRead = 19;  // write: loads entry [value] into 16-18
constexpr uint16_t kParamIndexedData = 22;  // the indexed parameter selected by 28
constexpr uint16_t kParamIndex = 28;
// Parameter 128. Write: the start word. Read: the interrupt causes (bits
// 12-15) latched since the last read, which the read takes.
constexpr uint16_t kParamStart = 128;
constexpr int kParamWords = 2001;
constexpr int kRoutineEntries = 2002;  // entry numbers -1 to 2000
constexpr int kIndexedParams = 4096;
constexpr uint16_t kDisplayRun = 0x803C;  // start word value that runs the display processor

// The board's configuration as every program reads it.
struct BoardConfig {
  bool present = false;
  uint32_t dram_bytes = 4u << 20;
  uint8_t base_int = 0x60;  // B: video driver B, VRAM driver B+1, audio driver B+2
  uint16_t port = 0x2A0;    // base I/O port
  int irq = 10;             // 10 or 11
  int fps = 30;             // 30: 60 display fields a second; 25: 50
  bool single_monitor = false;
  bool display_block = true;
};

// Port map of a board with base port P:
//   P, P+2       page registers of window slots 0 and 1 (board address >> 8)
//   P+4          interrupt line: bit 0 set = IRQ 11, clear = IRQ 10
//   P+8, P+0Ch, P+10h, P+14h   transfer channels (data P, control P+2):
//                "port 2", "port 1", "port 3" (= 2 x port 1 - port 2), "port 4"
//   P+33h        board control port
constexpr uint16_t kPortPage0 = 0x00, kPortPage1 = 0x02, kPortIrq = 0x04, kPortControl = 0x33;
constexpr uint16_t kPortChannel[4] = {0x08, 0x0C, 0x10, 0x14};
// The transfer ports a program names "port 1", "port 2" and "port 4".
struct BoardTransferPorts {
  uint16_t port1, port2, port4;
};

// Registers the board's handlers, boot step and device model (hosted table).
void BoardRegister();

// The configuration of board n from the attached machine's machine.ini.
BoardConfig BoardReadConfig(int n);
// True when board n exists and this program is attached to it.
bool BoardPresent(int n);
BoardConfig BoardGetConfig(int n);
BoardTransferPorts BoardPorts(int n);
// The segment of board n's driver block (its "VRAM" device header), 0 if none.
uint16_t BoardDriverSegment(int n);

// The bus. Addresses are masked to 24 bits; DRAM accesses are plain, register
// accesses have the documented effects.
uint8_t BoardRead8(int n, uint32_t addr);
uint16_t BoardRead16(int n, uint32_t addr);
void BoardWrite8(int n, uint32_t addr, uint8_t v);
void BoardWrite16(int n, uint32_t addr, uint16_t v);
// Bulk DRAM copies (bounds-checked; false when the range leaves the DRAM).
bool BoardReadBlock(int n, uint32_t addr, void* dst, uint32_t len);
bool BoardWriteBlock(int n, uint32_t addr, const void* src, uint32_t len);
// The page register of slot 0 or 1 (as programs write it to P or P+2) and
// the window accessors decoded by it: board address = value << 8 + offset.
uint16_t BoardPageRegister(int n, int slot);
void BoardSetPageRegister(int n, int slot, uint16_t value);
uint16_t BoardWindowRead16(int n, int slot, uint16_t offset);
void BoardWindowWrite16(int n, int slot, uint16_t offset, uint16_t v);
void BoardWindowWrite8(int n, int slot, uint16_t offset, uint8_t v);
uint8_t BoardControlPort(int n);

// The host windows. Window 0 (slots 0-3) and window 1 (slots 4-7) of board 0
// lie at C8000h and D0000h, window 0 of board 1 at D8000h; upper memory has
// room for no more, so board 1 has no window 1 and boards 2-3 no window (the
// VRAM driver refuses to map them; their page registers still select what
// the window accessors decode). A slot shows one 8 KB board page; slots 2-3
// (6-7) follow slot 1 (5).
constexpr int kBoardSlots = 8;
// The linear address of board n's window, or 0 when the board has none.
uint32_t BoardWindowLinear(int n, int window);
// Shows `page` (a board address >> 13) in window slot s (slot 1 or 5 also
// sets the two slots after it). A page that is neither DRAM nor a register
// page is a hole: any access to it through the arena faults. False without
// the board or for a bad slot or page.
bool BoardShowSlot(int n, int slot, uint32_t page);
uint32_t BoardSlotPage(int n, int slot);

// Board memory allocation (top-down) and its figures.
uint32_t BoardTotal(int n);
uint32_t BoardAvailable(int n);
// Allocates `bytes` (rounded up to 16) below the lowest allocation; false
// when there is not enough. The memory is zeroed.
bool BoardAllocate(int n, uint32_t bytes, uint32_t* addr);

// The number of the latest display field (fields are numbered from the
// board's boot, so those that fell between programs count too), and the
// machine time of field f.
uint32_t BoardFieldCount(int n);
uint64_t BoardFieldTime(int n, uint32_t f);

// The audio processor's side of the control page. Without a processor model
// every FIFO word and boot byte is taken at once and dropped; a model takes
// them through its hook and answers with BoardAudioReply.
enum BoardAudioKind { kAudioCommandWord = 0, kAudioBootByte = 1, kAudioBootControl = 2 };
using BoardAudioHook = void (*)(int n, BoardAudioKind kind, uint16_t value);
void BoardSetAudioHook(BoardAudioHook hook);
void BoardAudioReply(int n, uint16_t word);

// The display processor's side of the parameter page: a model sees every
// parameter word written through the bus (word number and value; for word
// 22 after the indexed parameter has been stored).
using BoardParamHook = void (*)(int n, uint16_t word, uint16_t value);
void BoardSetParamHook(BoardParamHook hook);
