// References to the host objects of the board libraries.
//
// The libraries' records keep the layouts callers address by field code,
// and a field that refers to another object is 32 bits wide. Objects that
// live in host memory (ports, screens, list nodes, bitmap handles, attribute
// records, colour tables, save areas, the version text) are therefore named
// by a reference from this per-process table, never by a host address, so
// no host pointer is stored where the driver, a file or a field code could
// reach it. Objects in the arena are named by far pointers instead.
//
// A reference is (serial << 16) | (slot + 1): 0 is no object, and a
// reference of a freed object stops resolving (its slot's serial moves on),
// so a stale or made-up value is refused instead of being followed.
#pragma once
#include <cstdint>

using ObjRef = uint32_t;

// Four letters of a kind, as a 32-bit value ('PRTS', 'GRBM', ...).
constexpr uint32_t ObjKind(const char (&k)[5]) {
  return uint32_t(uint8_t(k[0])) | uint32_t(uint8_t(k[1])) << 8 | uint32_t(uint8_t(k[2])) << 16 |
         uint32_t(uint8_t(k[3])) << 24;
}

// A new reference to `p` (of `kind`, `bytes` long); 0 when the table is full.
ObjRef ObjRefNew(void* p, uint32_t kind, uint32_t bytes);
// The object, or null when `ref` is 0, stale, or of another kind.
void* ObjRefGet(ObjRef ref, uint32_t kind);
template <typename T>
T* ObjRefAs(ObjRef ref, uint32_t kind) {
  return static_cast<T*>(ObjRefGet(ref, kind));
}
// The size given to ObjRefNew (0 for a reference that does not resolve).
uint32_t ObjRefBytes(ObjRef ref);
// The reference stops resolving; the object itself is the caller's.
void ObjRefFree(ObjRef ref);
// How many references resolve (tests check that nothing was left behind).
int ObjRefLive();
// Forgets every reference (tests that start several programs' worth).
void ObjRefResetForTest();
