// Whole files of the engine (snapshots, the lift buffer): read whole, and
// written whole under a temporary name that then takes the file's place in
// one step (DosReplace), so that a program stopped at any point leaves the
// old file or the new one under the name, never none and never half of one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The bytes of file `name`; false when it cannot be opened or read.
bool EdlReadWhole(const char* name, std::vector<uint8_t>* bytes);
// Writes `bytes` to file `temp` in pieces of `piece` bytes and closes it;
// false, with `temp` removed, when it cannot be written whole.
bool EdlWriteTemp(const char* temp, const std::vector<uint8_t>& bytes, size_t piece);
// EdlWriteTemp, then `temp` takes the place of `name`. False, with `temp`
// removed and `name` as it was, when any step fails.
bool EdlWriteWhole(const char* name, const char* temp, const std::vector<uint8_t>& bytes, size_t piece);
