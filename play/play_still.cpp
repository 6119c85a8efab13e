// The still cache (see play_still.h).
#include "play/play_still.h"

#include <algorithm>
#include <cstring>

#include "play/file_rec.h"
#include "play/play_ems.h"
#include "play/play_event.h"
#include "play/play_stream.h"
#include "play/shared_layout.h"

namespace {

struct Slot {
  int16_t still = -1;
  int16_t age = 1;
};
Slot g_slots[kStillSlots];
PlayMissingStillFn g_caption = nullptr;
char g_title[kTitleMax + 1];

bool Usable(uint8_t status) { return status != kFileDeleted && status != kFileRegistering && status != kFileDamaged; }

// The range is tested first, so a number such as 999 is refused before a record is looked up for
// it.
bool StillUsable(int n) { return n >= 0 && n <= kStillsMax && Usable(PlayFileRecord(kFirstStillId + n)->status); }

// Ages stop at 7FFFh: wrapping to a negative number would make the oldest slot look like the
// newest.
void Use(int slot) {
  for (int i = 0; i < kStillSlots; ++i)
    if (i != slot && g_slots[i].age < 0x7FFF) ++g_slots[i].age;
  g_slots[slot].age = 0;
}

void Fill(int slot, uint8_t luma, uint8_t chroma) {
  PlayVramFill(kStillLumaBoard[slot], kStillLumaBytes, luma);
  PlayVramFill(kStillChromaBoard[slot], kStillChromaBytes, chroma);
}

void Missing(int slot, int n) {
  // The fill has to come first, or it would wipe out the caption.
  Fill(slot, 0, 0);
  if (n != kPictureNone && g_caption) g_caption(slot, n);
}

}  // namespace

void PlayResetStillCache() {
  for (Slot& s : g_slots) s = Slot{};
}

int PlayLoadStill(int n) {
  PlayRemapEms();
  for (int i = 0; i < kStillSlots; ++i) {
    if (g_slots[i].still == n) {
      Use(i);
      return i;
    }
  }
  int slot = 0;
  for (int i = 1; i < kStillSlots; ++i)
    if (g_slots[i].age > g_slots[slot].age) slot = i;
  Use(slot);
  // The number is stored for a missing still too, so asking for it again is a hit and repeats
  // neither the fill nor the caption.
  g_slots[slot].still = int16_t(n);
  if (StillUsable(n)) {
    if (PlayStartStillRead(slot, kFirstStillId + n)) {
      // The read only proceeds while something pumps it; draining waits for the disk and the
      // uploads, so the failure flag tested next is final.
      PlayDrainStream(kStreamOverlay);
      if (PlayStillReadFailed(slot)) {  // unused again, and the first to be taken
        g_slots[slot].still = -1;
        // Raises the slot's age above the others: ages 0, 5 and 3 with slot 0 failed make it 6.
        for (const Slot& other : g_slots)
          g_slots[slot].age = std::max<int16_t>(g_slots[slot].age, int16_t(other.age + 1));
      }
      return slot;
    }
    Missing(slot, n);  // its extents hold less than a still
  } else if (n == 0) {
    Fill(slot, 16, 128);
  } else {
    Missing(slot, n);
  }
  return slot;
}

const char* PlayGetStillTitle(int n) {
  g_title[0] = 0;
  if (n == 0) return "Empty Overlay";
  if (n < 1 || n > kStillsMax || !StillUsable(n)) return g_title;
  const uint8_t* r = reinterpret_cast<const uint8_t*>(PlayFileRecord(kFirstStillId + n));
  // Half-open ranges of 4, 19 and 7 bytes: 30 characters together, which with the closing zero
  // just fill g_title.
  static const int kRanges[][2] = {{0, 4}, {5, 24}, {33, 40}};
  int len = 0;
  for (const auto& range : kRanges) {
    for (int i = range[0]; i < range[1]; ++i) {
      uint8_t c = r[i];
      if (c < 0x20 || c > 0x7E) {
        g_title[len] = 0;
        return g_title;
      }
      g_title[len++] = char(c);
    }
  }
  g_title[len] = 0;
  return g_title;
}

int16_t PlayStillInSlot(int slot) { return slot >= 0 && slot < kStillSlots ? g_slots[slot].still : int16_t(-1); }
int16_t PlayStillAge(int slot) { return slot >= 0 && slot < kStillSlots ? g_slots[slot].age : int16_t(0); }

void PlaySetMissingStillCaption(PlayMissingStillFn fn) { g_caption = fn; }
