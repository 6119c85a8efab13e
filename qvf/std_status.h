// Status words of the board libraries. A StdStatus is 16 bits:
//   bit 15     set = error
//   bits 14-13 severity: 0 Failure, 1 Unknown, 2 Warning, 3 Fatal
//   bits 12-8  library ("subsystem"): 1 Std, 2 Rtx, 3 Vid, 6 Qfl, ...
//   bits 7-0   error number
// 256 (0100h) is the usual success value. As a signed 16-bit value an error
// is negative, so a result that is a count or a status tells them apart by
// its sign.
#pragma once
#include <cstdint>

using StdStatus = int16_t;

constexpr StdStatus StdStat(uint16_t code) { return StdStatus(code); }
constexpr StdStatus StdOk = 256;
constexpr bool StdIsError(int status) { return (status & 0x8000) != 0; }
constexpr int StdSeverity(uint16_t status) { return (status >> 13) & 3; }
constexpr int StdLibrary(uint16_t status) { return (status >> 8) & 0x1F; }
constexpr int StdNumber(uint16_t status) { return status & 0xFF; }

// Library numbers.
enum StdLib {
  StdLibMsc = 0,
  StdLibStd = 1,
  StdLibRtx = 2,
  StdLibVid = 3,
  StdLibUtil = 4,
  StdLibAud = 5,
  StdLibQfl = 6,
  StdLibQf = 7,
  StdLibGr = 8,
  StdLibNetBios = 9,
  StdLibNet = 10,
  StdLibVRam = 11,
  StdLibApp = 30,
};

// "Std" for 1 ... "Unknown" for a number without a name.
const char* StdLibName(int library);
// "Failure", "Unknown", "Warning", "Fatal".
const char* StdSeverityName(int severity);

// The support layer's status words.
constexpr StdStatus StdErrOpen = StdStat(0x8101);
constexpr StdStatus StdErrClose = StdStat(0x8102);
constexpr StdStatus StdErrSeek = StdStat(0x8103);
constexpr StdStatus StdErrRead = StdStat(0x8104);
constexpr StdStatus StdErrWrite = StdStat(0x8105);
constexpr StdStatus StdErrFlush = StdStat(0x8106);
constexpr StdStatus StdErrHandle = StdStat(0x8107);
constexpr StdStatus StdErrNoMem = StdStat(0x8108);
constexpr StdStatus StdErrFree = StdStat(0x8109);
constexpr StdStatus StdErrParmSet = StdStat(0x810A);
constexpr StdStatus StdErrParmGet = StdStat(0x810B);
constexpr StdStatus StdErrArg = StdStat(0x810D);
constexpr StdStatus StdErrStdHdr = StdStat(0x8111);  // QVF standard header missing or wrong
constexpr StdStatus StdErrNameLong = StdStat(0x8112);
constexpr StdStatus StdErrMemHdr = StdStat(0x8115);  // memory block header damaged
constexpr StdStatus StdErrDos = StdStat(0xFFFF);     // the run-time library's error number

// The executive's status words the support layer meets.
constexpr StdStatus RtxErrTag = StdStat(0x8209);
constexpr StdStatus RtxErrNotHeld = StdStat(0x820F);

// The QVF file library's status words.
constexpr StdStatus QflErrNoMem = StdStat(0x8601);
constexpr StdStatus QflErrKind = StdStat(0x8602);
constexpr StdStatus QflErrStrmNum = StdStat(0x8603);
constexpr StdStatus QflErrMemHdr = StdStat(0x8604);
constexpr StdStatus QflErrParm = StdStat(0x8605);
constexpr StdStatus QflErrOpen = StdStat(0x8606);
constexpr StdStatus QflErrClose = StdStat(0x8607);
constexpr StdStatus QflErrSeek = StdStat(0x8608);
constexpr StdStatus QflErrRead = StdStat(0x8609);
constexpr StdStatus QflErrWrite = StdStat(0x860A);
constexpr StdStatus QflErrHandle = StdStat(0x860B);
constexpr StdStatus QflErrId = StdStat(0x860C);
constexpr StdStatus QflErrChkSum = StdStat(0x860D);
constexpr StdStatus QflErrFrmNum = StdStat(0x860E);
constexpr StdStatus QflErrCount = StdStat(0x860F);
constexpr StdStatus QflErrTooMany = StdStat(0x8611);
constexpr StdStatus QflErrOrder = StdStat(0x8612);
constexpr StdStatus QflErrVersion = StdStat(0x8613);
constexpr StdStatus QflErrUpdating = StdStat(0x8617);
constexpr StdStatus QflErrNotAtEnd = StdStat(0x8619);
constexpr StdStatus QflErrNull = StdStat(0x861B);
constexpr StdStatus QflErrAbsent = StdStat(0x8620);
constexpr StdStatus QflErrMode = StdStat(0x8622);
constexpr StdStatus QflErrWhence = StdStat(0x8623);
constexpr StdStatus QflErrNotHdr = StdStat(0x8624);
