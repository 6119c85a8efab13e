// The VGA adaptor: display memory, the registers programs reach through
// ports, the modes the graphics kit starts, and the picture as RGB.
//
// Definitions:
//   plane      one of four 256 KB banks of display memory. A planar mode
//              (16 or 2 colours) keeps bit p of a pixel's colour in plane p,
//              one bit a pixel, leftmost pixel in bit 7, rows of width / 8
//              bytes. The 256-colour mode keeps one byte a pixel, packed, in
//              the four planes taken as one 1 MB memory.
//   window     the CPU's view of display memory at A000:0000-A000:FFFF,
//              reached through VgaWindowRead8 / VgaWindowWrite8 (the arena's
//              own bytes at A0000h are not display memory).
//
// Invariants:
//   1. Display memory and the register record live in the machine (file
//      "vga.bin" and the state record "VGA"), so the screen survives exec
//      as on the PC; without a machine they are private to the process.
//   2. A window write in a planar mode lands in every plane enabled in the
//      map mask, merged through the bit mask with the latches; a window
//      read loads the latches and returns the plane named by read map
//      select.
//   3. The palette holds 6-bit DAC values; the pixel's colour picks the DAC
//      entry directly (the attribute controller is the identity).
#pragma once
#include <cstdint>

constexpr uint32_t kVgaPlaneSize = 256 * 1024;
constexpr uint32_t kVgaMemSize = 4 * kVgaPlaneSize;

struct VgaMode {
  int16_t device;   // the kit's device code
  int16_t width;
  int16_t height;
  int16_t colours;  // 2, 16 or 256
  uint8_t planes;   // 1 or 4
  uint8_t bpp;      // bits a pixel in one plane: 1, or 8 for 256 colours
};

// The modes the kit can start, by device code (null when unknown).
const VgaMode* VgaFindMode(int device);
// Sets a graphics mode: clears display memory, loads the default palette,
// resets map mask (0Fh), bit mask (FFh) and read map select (0).
bool VgaSetMode(int device);
const VgaMode& VgaCurrentMode();
// Display mode: true graphics, false text (the screen shows the BIOS text
// page at B8000h).
void VgaSetGraphics(bool on);
bool VgaGraphics();

// Display memory of one plane (planar modes) or the whole packed memory
// (plane 0 for the 256-colour mode).
uint8_t* VgaPlane(int plane);

// Palette: 256 entries of three 6-bit values (red, green, blue).
void VgaSetDac(int index, uint8_t r, uint8_t g, uint8_t b);
void VgaGetDac(int index, uint8_t* r, uint8_t* g, uint8_t* b);

// The CPU window at A000:offset.
uint8_t VgaWindowRead8(uint16_t offset);
void VgaWindowWrite8(uint16_t offset, uint8_t v);

// The picture as 0x00RRGGBB pixels, width x height of the current mode (a
// text-mode screen is rendered 640 x 400 from the BIOS text page).
void VgaRenderSize(int* width, int* height);
void VgaRender(uint32_t* rgb);

// Device hooks: attach maps the machine's display memory, or private memory
// when no machine is attached (tests of the kit alone).
void VgaAttach();
void VgaDetach();
// Boot step: 640 x 480 x 16 cleared, text display.
void VgaBoot();
