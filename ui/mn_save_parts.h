// What the screen-save store's back ends share inside the toolkit: the
// table entries and the band transfers between the screen and a page.
#pragma once
#include <cstdint>

#include "ui/mn_save.h"

// Entry `handle` after the low-byte rule, or null outside 0-23.
MnSaveEntry* MnSaveEntryRef(int handle);
// The entry when it holds a save of `kind`; else null, with 259 for a save
// of another kind (a free entry or an invalid handle sets nothing).
MnSaveEntry* MnSaveEntryOfKind(int handle, int16_t kind);
// Band rectangle at offset 8 and its image at offset 16 of `page`.
void MnPutBand(uint8_t* page, const GfxRect& band);
// The band of `page` drawn moved by (dx, dy).
void MnDrawBand(const uint8_t* page, int dx, int dy);
// Clears options bits (the swap file that cannot be made turns the disk
// back end off) and sets them again.
void MnSaveOptionsClear(uint16_t bits);
void MnSaveOptionsSet(uint16_t bits);
