/*
 * Keeps one error code in a file-local word that is overwritten on every set.
 */
#include "ui/tk_error.h"

namespace {
uint16_t g_last_error = 0;
}

uint16_t TkGetLastError() { return g_last_error; }

uint16_t TkSetLastError(uint16_t code) {
  g_last_error = code;
  return code;
}
