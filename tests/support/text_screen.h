// The text of a snapshot of the 80 x 25 text screen (640 x 400 pixels):
// every 8 x 16 cell matched against the glyphs of the font the screen is
// drawn with, its background being the colour of its top-left pixel.
#pragma once
#include <string>
#include <vector>

#include "tests/support/png_read.h"

// 25 rows without trailing blanks; a cell that matches no glyph reads '?'.
// Empty when the picture is not a text screen.
std::vector<std::string> TextScreenRows(const Png& png);
// True when one of the rows holds `text`.
bool TextScreenShows(const Png& png, const std::string& text);
