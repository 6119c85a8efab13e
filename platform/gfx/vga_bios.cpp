// The video BIOS of the VGA (INT 10h), as much as the system uses: mode
// set and query, the text cursor, window scroll and clear, and teletype
// output on the text page at B8000h (80 x 25 character and attribute
// pairs), which the text display shows.
#include "platform/gfx/vga_bios.h"

#include "platform/gfx/vga.h"
#include "platform/machine/arena.h"

namespace {

constexpr uint32_t kTextPage = 0xB8000;
// Mode and cursor are kept only in these BIOS data area bytes, so poking them directly moves the
// cursor for the functions below.
constexpr uint32_t kBdaMode = 0x449, kBdaColumns = 0x44A, kBdaCursor = 0x450, kBdaRows = 0x484;
constexpr int kCols = 80, kRows = 25;

// Needs row 0..24 and col 0..79, which it does not check. Row 1, column 2 is cell 82: character at
// B80A4h, attribute at B80A5h.
void Cell(int row, int col, uint8_t ch, uint8_t attr) {
  Poke8(kTextPage + (row * kCols + col) * 2, ch);
  Poke8(kTextPage + (row * kCols + col) * 2 + 1, attr);
}

void SetCursor(int row, int col) {
  Poke8(kBdaCursor, uint8_t(col));
  Poke8(kBdaCursor + 1, uint8_t(row));
}

}  // namespace

bool VideoSetMode(uint8_t mode) {
  bool keep = mode & 0x80;
  mode &= 0x7F;
  int device = mode == 0x12 ? 562 : mode == 0x10 ? 512 : mode == 0x11 ? 563 : 0;
  if (mode == 0x02 || mode == 0x03) {
    VgaSetGraphics(false);
    if (!keep) VideoScroll(0, 0x07, 0, 0, kRows - 1, kCols - 1, true);
  } else if (device) {
    if (!VgaSetMode(device)) return false;
    VgaSetGraphics(true);
  } else {
    return false;
  }
  // Reached only once the mode is set, so a refused one leaves the recorded mode and cursor alone.
  // The row byte holds the last row's index, 24.
  Poke8(kBdaMode, mode);
  Poke16(kBdaColumns, kCols);
  Poke8(kBdaRows, kRows - 1);
  SetCursor(0, 0);
  return true;
}

void VideoScroll(int lines, uint8_t attr, int top, int left, int bottom, int right, bool up) {
  if (bottom >= kRows) bottom = kRows - 1;
  if (right >= kCols) right = kCols - 1;
  int height = bottom - top + 1;
  if (top < 0 || left < 0 || height <= 0 || right < left) return;
  // Zero lines, or too many, become the full height, which puts every source row outside the
  // window and so clears it: for rows 5..9, 0 becomes 5, and row 5 would read from row 10.
  if (lines <= 0 || lines > height) lines = height;
  for (int i = 0; i < height; ++i) {
    // Rows are filled from the edge the text moves towards, so each source row is read before it
    // is overwritten; the other order would repeat the same rows through the window.
    int row = up ? top + i : bottom - i;
    int from = up ? row + lines : row - lines;
    for (int col = left; col <= right; ++col) {
      bool inside = up ? from <= bottom : from >= top;
      if (inside) {
        uint32_t at = kTextPage + (from * kCols + col) * 2;
        Cell(row, col, Peek8(at), Peek8(at + 1));
      } else {
        Cell(row, col, ' ', attr);
      }
    }
  }
}

void VideoTeletype(uint8_t ch) {
  int col = Peek8(kBdaCursor), row = Peek8(kBdaCursor + 1);
  switch (ch) {
    case '\r': col = 0; break;
    case '\n': ++row; break;
    case '\b': if (col > 0) --col; break;
    case 7: break;
    default:
      Cell(row, col, ch, 0x07);
      if (++col == kCols) {
        col = 0;
        ++row;
      }
      break;
  }
  // A line feed or a wrap on row 24 gives row 25: the page moves up one line and the cursor stays
  // on row 24.
  if (row == kRows) {
    VideoScroll(1, 0x07, 0, 0, kRows - 1, kCols - 1, true);
    row = kRows - 1;
  }
  SetCursor(row, col);
}

// Works through the stored cursor, because control characters go to VideoTeletype, which reads and
// writes it. Each pass therefore reads it afresh, and the old position is saved for a call with
// mode bit 0 clear.
void VideoWriteString(uint8_t mode, uint8_t attr, uint16_t count, uint8_t row, uint8_t col, uint32_t text) {
  int saved_col = Peek8(kBdaCursor), saved_row = Peek8(kBdaCursor + 1);
  SetCursor(row, col);
  bool with_attrs = mode & 2;
  for (uint16_t i = 0; i < count; ++i) {
    // count is in characters, not bytes: with attributes, character 3 is at text + 6 and its
    // attribute at text + 7.
    uint8_t ch = Peek8(text + (with_attrs ? 2u * i : i));
    uint8_t a = with_attrs ? Peek8(text + 2u * i + 1) : attr;
    if (ch == '\r' || ch == '\n' || ch == '\b' || ch == 7) {
      VideoTeletype(ch);
      continue;
    }
    int c = Peek8(kBdaCursor), rw = Peek8(kBdaCursor + 1);
    Cell(rw, c, ch, a);
    if (++c == kCols) {
      c = 0;
      if (++rw == kRows) {
        VideoScroll(1, 0x07, 0, 0, kRows - 1, kCols - 1, true);
        rw = kRows - 1;
      }
    }
    SetCursor(rw, c);
  }
  if (!(mode & 1)) SetCursor(saved_row, saved_col);
}

void VideoInt10(Regs& r, void*) {
  switch (r.ah()) {
    case 0x00: VideoSetMode(r.al()); break;
    case 0x02: SetCursor(r.dh(), r.dl()); break;
    case 0x03:
      r.dx = uint16_t((Peek8(kBdaCursor + 1) << 8) | Peek8(kBdaCursor));
      r.cx = 0x0607;
      break;
    case 0x06:
    case 0x07: VideoScroll(r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl(), r.ah() == 0x06); break;
    case 0x0E: VideoTeletype(r.al()); break;
    // ES:BP becomes a linear address: 1234h:0010h gives 12350h.
    case 0x13: VideoWriteString(r.al(), r.bl(), r.cx, r.dh(), r.dl(), uint32_t(r.es) * 16 + r.bp); break;
    case 0x0F:
      r.set_al(Peek8(kBdaMode));
      r.set_ah(kCols);
      r.set_bh(0);
      break;
    default: break;
  }
}
