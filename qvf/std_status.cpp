/*
 * Maps the library and severity numbers of a status word to constant strings, which the caller
 * must not free.
 */
#include "qvf/std_status.h"

const char* StdLibName(int library) {
  switch (library) {
    case 0:
    // StdErrDos (FFFFh) has all five library bits set, so it decodes to 31.
    case 31:
      return "MSC";
    case 1:
      return "Std";
    case 2:
      return "Rtx";
    case 3:
      return "Vid";
    case 4:
      return "Util";
    case 5:
      return "Aud";
    case 6:
      return "Qfl";
    case 7:
      return "Qf";
    case 8:
      return "Gr";
    case 9:
      return "NetBIOs";
    case 10:
      return "Net";
    case 11:
      return "VRam";
    case 30:
      return "App";
    default:
      return "Unknown";
  }
}

const char* StdSeverityName(int severity) {
  static const char* const names[] = {"Failure", "Unknown", "Warning", "Fatal"};
  // The mask keeps the index within the four names.
  return names[severity & 3];
}
