// The shell's graphics-adaptor and pointing-device switches: command-line
// arguments matched against the kit's device tables, and the adaptor rule
// over the kit's detection word.
#pragma once
#include <cstdint>

struct ShTkDeviceRow {
  const char* swtch;  // without "/" or "-" (adaptors); with "/" (pointing devices)
  int16_t code;       // the kit's device code
  const char* description;
  int16_t width, height;
  int16_t colours;
};

// The adaptor table (62 rows) and the pointing-device table (5 rows), each
// ended by a row whose code is not positive.
const ShTkDeviceRow* ShTkAdaptorTable();
const ShTkDeviceRow* ShTkMouseTable();

// The code of the first adaptor row whose switch equals the argument after
// its "/" or "-" (case ignored); 0 otherwise.
int16_t ShTkMatchAdaptorSwitch(const char* argument);
// The code of the first pointing-device row whose text (slash included)
// equals the whole argument (case ignored); 0 otherwise.
int16_t ShTkMatchMouseSwitch(const char* argument);
// The adaptor's device code from the kit's detection word.
int16_t ShTkDetectAdaptor();
int16_t ShTkDetectFromWord(uint16_t word);
