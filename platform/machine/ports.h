// The I/O port bus. Device models register port ranges with handlers for 8-
// and 16-bit accesses; a PortRange undoes its registration when destroyed.
// A port nobody claims reads all ones and is logged once in state/ports.log.
// Every access costs a microsecond of machine time and delivers what became
// due, so polling loops make progress in virtual time.
#pragma once
#include <cstdint>

struct PortHandlers {
  uint8_t (*in8)(void* ctx, uint16_t port) = nullptr;
  void (*out8)(void* ctx, uint16_t port, uint8_t v) = nullptr;
  // Optional: without them a 16-bit access is two 8-bit ones, low byte first.
  uint16_t (*in16)(void* ctx, uint16_t port) = nullptr;
  void (*out16)(void* ctx, uint16_t port, uint16_t v) = nullptr;
  void* ctx = nullptr;
};

class PortRange {
 public:
  PortRange() = default;
  PortRange(uint16_t first, uint16_t last, const PortHandlers& h, const char* name);
  ~PortRange();
  PortRange(const PortRange&) = delete;
  PortRange& operator=(const PortRange&) = delete;
  PortRange(PortRange&& o) noexcept;
  PortRange& operator=(PortRange&& o) noexcept;

 private:
  int slot_ = -1;
};

uint8_t In8(uint16_t port);
uint16_t In16(uint16_t port);
void Out8(uint16_t port, uint8_t v);
void Out16(uint16_t port, uint16_t v);
// String I/O (REP INSW / OUTSW / INSB / OUTSB) into host buffers (an arena
// buffer from ArenaPtr will do); words are little-endian, any alignment.
void InString16(uint16_t port, void* dst, uint32_t count);
void OutString16(uint16_t port, const void* src, uint32_t count);
void InString8(uint16_t port, uint8_t* dst, uint32_t count);
void OutString8(uint16_t port, const uint8_t* src, uint32_t count);
