// The .NDX index file: a B-tree of 512-byte blocks over one key expression.
//
// Block 0, the header:
//   OFFSET SIZE DESCRIPTION
//   0      4    block number of the root
//   4      4    number of blocks in the file (the next free block)
//   8      4    zero; 1 while a program holds changes of the index that
//               the file does not have yet (a word other dBASE tools keep
//               reserved, so the file stays theirs to read)
//   12     2    key length (8 for numeric keys)
//   14     2    most keys a block holds: (512 - 4) / entry size
//   16     2    key type: 0 character, 1 numeric (an 8-byte IEEE double)
//   18     2    entry size: key length + 8, rounded up to a multiple of 4
//   20     2    reserved, zero
//   22     2    unique flag, zero
//   24     488  key expression, NUL-terminated
//
// Other blocks, the nodes:
//   OFFSET SIZE DESCRIPTION
//   0      4    number of keys n
//   4      ...  n entries of entry size: the block number of the subtree
//               on the left (0 in a leaf), the record number (0 in a
//               branch), the key
//   ...    4    branch only: the block number of the subtree right of the
//               last key
// Every record has one entry in a leaf; a branch's key is the greatest key
// of the subtree on its left. Character keys compare byte by byte, numeric
// keys as numbers; equal keys stand in record-number order.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/machine/le.h"

constexpr int kNdxBlock = 512;

struct NdxHeader {
  Le32 root;
  Le32 blocks;
  Le32 changing;
  Le16 key_length;
  Le16 max_keys;
  Le16 key_type;
  Le16 entry_size;
  Le16 reserved2;
  Le16 unique;
  char expression[488];
};
static_assert(sizeof(NdxHeader) == kNdxBlock);
static_assert(offsetof(NdxHeader, changing) == 8);
static_assert(offsetof(NdxHeader, key_length) == 12);
static_assert(offsetof(NdxHeader, expression) == 24);
constexpr uint32_t kNdxChangingOffset = 8;

// One key of the index: `number` for numeric keys, `text` for character keys.
struct NdxEntry {
  double number = 0;
  std::string text;
  uint32_t record = 0;
};

// The order of entries: key, then record number.
bool NdxBefore(const NdxEntry& a, const NdxEntry& b, bool character);
// Key order only (-1, 0, 1).
int NdxCompareKey(const NdxEntry& a, const NdxEntry& b, bool character);

// The entry size and most keys a block for a key of this length.
int NdxEntrySize(int key_length);
int NdxMaxKeys(int key_length);

// The whole file for sorted `entries`: a header (without the mark) and a
// tree whose leaves are filled in key order.
std::vector<uint8_t> NdxBuildFile(const std::vector<NdxEntry>& entries, bool character, int key_length,
                                  const std::string& expression);

// What an index file holds, read through `read_block` (0 or an error).
struct NdxContents {
  bool changing = false;  // the header carries the mark "being changed"
  bool character = false;
  int key_length = 0;
  std::string expression;
  std::vector<NdxEntry> entries;  // in index order
};
using NdxReadBlock = int (*)(void* ctx, uint32_t block, uint8_t out[kNdxBlock]);
// Walks the tree from the root. 0; the read error; or -1 when the file is
// damaged: a header out of bounds, a block outside the file or reached
// twice, a tree deeper than any real one, keys out of order, a key that is
// not a number, more entries than `max_entries`.
int NdxReadFile(NdxReadBlock read_block, void* ctx, uint32_t file_blocks, size_t max_entries, NdxContents* out);
