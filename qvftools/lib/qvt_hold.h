// Holders that give a QVF header or a memory block back on every way out of
// a function, for the utilities' step-by-step code.
#pragma once
#include <cstdint>

#include "qvf/qfl.h"
#include "qvf/std_mem.h"

// A header from QflHdrAlloc, freed when the holder goes (unless Free took it).
struct QvtHdr {
  void* p = nullptr;
  StdStatus status = 0;  // of the last Alloc: 0, or QflHdrAlloc's (logged)
  QvtHdr() = default;
  QvtHdr(const QvtHdr&) = delete;
  QvtHdr& operator=(const QvtHdr&) = delete;
  ~QvtHdr() {
    if (p) QflHdrFree(p);
  }
  bool Alloc(int kind, int strm_cnt = 0) {
    if (p) QflHdrFree(p);
    p = nullptr;
    int32_t n = QflHdrAlloc(&p, kind, strm_cnt);
    status = n < 0 ? StdStatus(n) : 0;
    return n >= 0;
  }
  // Frees the header now: true when the library could.
  bool Free() {
    void* q = p;
    p = nullptr;
    return q && QflHdrFree(q) == 0;
  }
  template <class T>
  T* As() const {
    return static_cast<T*>(p);
  }
};

// A memory block from StdMemAlloc, freed when the holder goes.
struct QvtMem {
  uint8_t* p = nullptr;
  QvtMem() = default;
  QvtMem(const QvtMem&) = delete;
  QvtMem& operator=(const QvtMem&) = delete;
  ~QvtMem() {
    if (p) StdMemFree(p);
  }
  // False without memory (8108h logged) or for more than FFF0h bytes.
  bool Alloc(uint32_t bytes) {
    if (p) StdMemFree(p);
    p = bytes <= 0xFFF0 ? static_cast<uint8_t*>(StdMemAlloc(uint16_t(bytes))) : nullptr;
    return p != nullptr;
  }
  bool Free() {
    uint8_t* q = p;
    p = nullptr;
    return q && StdMemFree(q) == StdOk;
  }
};
