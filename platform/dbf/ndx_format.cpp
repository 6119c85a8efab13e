/*
 * Converts between a sorted list of index entries and the block image of an index file.
 * NdxBuildFile packs the entries into leaves, stacks branch levels on top until one node is left,
 * and fills in the header last, when the root and block count are known. NdxReadFile checks the
 * header first and then lets Walk collect the leaf entries from left to right, stopping at the
 * first inconsistency. Both directions share the entry size and key limit derived from the key
 * length, and the comparison here defines the order they rely on.
 */
#include "platform/dbf/ndx_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Bounds the recursion in Node, which keeps a whole block on the stack at each level; a chain of
// branches with one child each could otherwise nest as deep as the file has blocks.
constexpr int kMaxDepth = 24;

void PutDouble(uint8_t* p, double v) {
  uint64_t bits;
  memcpy(&bits, &v, 8);
  Put32(p, uint32_t(bits));
  Put32(p + 4, uint32_t(bits >> 32));
}

double GetDouble(const uint8_t* p) {
  uint64_t bits = uint64_t(Get32(p)) | (uint64_t(Get32(p + 4)) << 32);
  double v;
  memcpy(&v, &bits, 8);
  return v;
}

void PutKey(uint8_t* p, const NdxEntry& e, bool character, int key_length) {
  if (character) {
    memset(p, ' ', size_t(key_length));
    memcpy(p, e.text.data(), std::min(e.text.size(), size_t(key_length)));
  } else {
    PutDouble(p, e.number);
  }
}

struct Walk {
  NdxReadBlock read_block;
  void* ctx;
  uint32_t file_blocks;
  size_t max_entries;
  bool character;
  int key_length;
  int entry_size;
  int max_keys;
  std::vector<uint8_t> seen;
  NdxContents* out;

  // 0, a read error, or -1 for damage.
  int Node(uint32_t block, int depth) {
    if (depth > kMaxDepth || block == 0 || block >= file_blocks) return -1;
    // A block may be reached once only, which rules out cycles and shared subtrees.
    if (seen[block]) return -1;
    seen[block] = 1;
    uint8_t page[kNdxBlock];
    int rc = read_block(ctx, block, page);
    if (rc != 0) return rc;
    uint32_t n = Get32(page);
    if (n > uint32_t(max_keys)) return -1;
    // A leaf has 0 as its first block number. An empty leaf from NdxBuildFile is all zeros and so
    // reads as a leaf too.
    bool branch = Get32(page + 4) != 0;
    if (branch) {
      if (4 + n * uint32_t(entry_size) + 4 > uint32_t(kNdxBlock)) return -1;
      // One more child than keys: the pass with i == n reads the block number after the last key.
      for (uint32_t i = 0; i <= n; ++i) {
        uint32_t child = Get32(page + 4 + i * uint32_t(entry_size));
        rc = Node(child, depth + 1);
        if (rc != 0) return rc;
      }
      return 0;
    }
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* e = page + 4 + i * uint32_t(entry_size);
      if (Get32(e) != 0) return -1;
      if (out->entries.size() >= max_entries) return -1;
      NdxEntry entry;
      entry.record = Get32(e + 4);
      if (character) {
        entry.text.assign(reinterpret_cast<const char*>(e + 8), size_t(key_length));
      } else {
        entry.number = GetDouble(e + 8);
        // A NaN compares as neither less nor greater, so NdxCompareKey would call it equal to
        // everything and the order check would miss it.
        if (!std::isfinite(entry.number)) return -1;
      }
      // The previous entry may come from an earlier leaf, so order is checked across block borders
      // as well.
      if (!out->entries.empty() && NdxCompareKey(out->entries.back(), entry, character) > 0) return -1;
      out->entries.push_back(std::move(entry));
    }
    return 0;
  }
};

}  // namespace

int NdxCompareKey(const NdxEntry& a, const NdxEntry& b, bool character) {
  if (character) {
    int c = a.text.compare(b.text);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
}

bool NdxBefore(const NdxEntry& a, const NdxEntry& b, bool character) {
  int c = NdxCompareKey(a, b, character);
  return c < 0 || (c == 0 && a.record < b.record);
}

// An 8-byte key gives 19 / 4 * 4 = 16 bytes, a 10-byte key 21 / 4 * 4 = 20.
int NdxEntrySize(int key_length) { return (key_length + 8 + 3) / 4 * 4; }
// For numeric keys 508 / 16 gives 31.
int NdxMaxKeys(int key_length) { return (kNdxBlock - 4) / NdxEntrySize(key_length); }

std::vector<uint8_t> NdxBuildFile(const std::vector<NdxEntry>& entries, bool character, int key_length,
                                  const std::string& expression) {
  const int entry_size = NdxEntrySize(key_length);
  const int max_keys = NdxMaxKeys(key_length);
  // A branch holds at most max_keys - 1 keys so that its last block number
  // stays inside the block with room to spare.
  const int fan_out = max_keys;
  std::vector<uint8_t> file(kNdxBlock, 0);

  // One node of the level being built: its block and its greatest key.
  struct Node {
    uint32_t block;
    NdxEntry last;
  };
  std::vector<Node> level;
  auto new_block = [&]() {
    uint32_t b = uint32_t(file.size() / kNdxBlock);
    file.resize(file.size() + kNdxBlock, 0);
    return b;
  };

  // Leaves.
  size_t i = 0;
  // Runs once even without entries, so an empty index still has a leaf to serve as its root.
  do {
    uint32_t b = new_block();
    // Taken after new_block, whose resize may move the buffer.
    uint8_t* page = file.data() + size_t(b) * kNdxBlock;
    uint32_t n = 0;
    while (i < entries.size() && n < uint32_t(max_keys)) {
      uint8_t* e = page + 4 + n * uint32_t(entry_size);
      Put32(e, 0);
      Put32(e + 4, entries[i].record);
      PutKey(e + 8, entries[i], character, key_length);
      ++n;
      ++i;
    }
    Put32(page, n);
    level.push_back({b, n ? entries[i - 1] : NdxEntry{}});
  } while (i < entries.size());

  // Branches, until one node is left: the root.
  while (level.size() > 1) {
    std::vector<Node> up;
    size_t k = 0;
    while (k < level.size()) {
      // With numeric keys, 32 leaves would split 31 + 1; the next line makes it 30 + 2, since a
      // branch over one child would hold no key.
      size_t take = std::min(level.size() - k, size_t(fan_out));
      // Never leave a single child for the next branch of this level.
      if (level.size() - k - take == 1) --take;
      uint32_t b = new_block();
      uint8_t* page = file.data() + size_t(b) * kNdxBlock;
      for (size_t c = 0; c < take; ++c) {
        uint8_t* e = page + 4 + c * size_t(entry_size);
        Put32(e, level[k + c].block);
        // The last child's key is not stored here; it goes up as the greatest key of this whole
        // branch.
        if (c + 1 < take) {
          Put32(e + 4, 0);
          PutKey(e + 8, level[k + c].last, character, key_length);
        }
      }
      Put32(page, uint32_t(take - 1));
      up.push_back({b, level[k + take - 1].last});
      k += take;
    }
    level.swap(up);
  }

  // Zeroed, so `changing` is 0 and writing this header clears the mark.
  NdxHeader h{};
  h.root = level[0].block;
  h.blocks = uint32_t(file.size() / kNdxBlock);
  h.key_length = uint16_t(key_length);
  h.max_keys = uint16_t(max_keys);
  h.key_type = character ? 0 : 1;
  h.entry_size = uint16_t(entry_size);
  strncpy(h.expression, expression.c_str(), sizeof h.expression - 1);
  memcpy(file.data(), &h, sizeof h);
  return file;
}

int NdxReadFile(NdxReadBlock read_block, void* ctx, uint32_t file_blocks, size_t max_entries, NdxContents* out) {
  if (file_blocks < 2) return -1;
  uint8_t page[kNdxBlock];
  int rc = read_block(ctx, 0, page);
  if (rc != 0) return rc;
  NdxHeader h;
  memcpy(&h, page, sizeof h);
  int key_type = h.key_type;
  int key_length = h.key_length;
  if (key_type != 0 && key_type != 1) return -1;
  if (key_type == 1 && key_length != 8) return -1;
  if (key_length < 1 || key_length > 100) return -1;
  // Node steps through blocks with the computed size, so the header has to agree with it.
  if (h.entry_size != NdxEntrySize(key_length)) return -1;
  if (h.blocks > file_blocks || h.blocks < 2) return -1;
  size_t expr_len = strnlen(h.expression, sizeof h.expression);
  if (expr_len == 0 || expr_len == sizeof h.expression) return -1;
  out->changing = h.changing != 0;
  out->character = key_type == 0;
  out->key_length = key_length;
  out->expression.assign(h.expression, expr_len);
  out->entries.clear();
  Walk w{read_block,
         ctx,
         h.blocks,
         max_entries,
         out->character,
         key_length,
         NdxEntrySize(key_length),
         NdxMaxKeys(key_length),
         std::vector<uint8_t>(h.blocks, 0),
         out};
  return w.Node(h.root, 0);
}
