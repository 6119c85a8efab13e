// The error log, its printer and message texts, the message port and the
// critical-error hook of the board libraries.
#pragma once
#include <cstdint>

#include "qvf/std_status.h"

// Records `status` with the current task's name and returns it. -1 (FFFFh)
// records the run-time library's current error number instead (StdRtlErrno).
// At 100 entries the newest replaces the last. The first call reads VERR:
// "FAIL", "FATAL" or "WARN" (any case) print statuses of that severity at
// once, with their message texts when " STR" follows; anything else prints
// nothing at once.
StdStatus StdErrLog(int status);
// One line to standard error:
//   "    %-8s  %-7s %-9s %3d  0x%4.4x %s\n"
// (task, library, severity, number, code, text or "Message not requested").
// A print that starts while another runs is dropped.
void StdErrPrint(int status, const char* task, int text_flag);
void StdErrPrintCode(int status, int text_flag);
// The title, the table head and the logged entries up to the print limit,
// with texts; clears the log when auto-clear is on. Returns 256.
StdStatus StdErrReport(const char* title);

// StdErrSet options: 1 print limit (0-100), 2 auto-clear flag, 3 the count
// (0 empties the log; searches save and restore it to drop the entries of
// failed tries), 5 immediate-print class (0, 2000h, 4000h, 6000h; -1 none),
// 6 message-text flag. Others 810Dh. Returns 256.
StdStatus StdErrSet(int option, int value);
// StdErrGet options: 1 count, 2 the index-th status, 3 the text of the
// index-th status, 4 the text of the status given as `index`, 5 the print
// class, 6 the text flag. `out` is an int16_t* for numbers and a
// const char** for texts. Others, and an index beyond the count, 810Dh.
StdStatus StdErrGet(int option, int index, void* out);
// The message text of `status` from its library's message file
// ("verr" + library name + ".dat" under VETC); the error count is unchanged.
const char* StdErrText(int status);

// The run-time library's error number, set by the support layer from every
// failed DOS call (classic C numbering, texts in verrMSC.dat).
constexpr int StdRtlENOENT = 2;
constexpr int StdRtlEBADF = 9;
constexpr int StdRtlENOMEM = 12;
constexpr int StdRtlEACCES = 13;
constexpr int StdRtlEEXIST = 17;
constexpr int StdRtlEINVAL = 22;
constexpr int StdRtlEMFILE = 24;
constexpr int StdRtlENOSPC = 28;
constexpr int StdRtlEIO = 5;
int StdRtlErrno();
void StdRtlSetError(int number);
// Sets the error number from a DOS error code.
void StdRtlSetDosError(int dos_error);

// Message port outputs.
constexpr uint16_t StdMsgStdout = 1, StdMsgStderr = 2, StdMsgPrinter = 4, StdMsgAux = 8, StdMsgLogFile = 0x10;
uint16_t StdMsgPort(uint16_t mask);
void StdMsgPuts(const char* text);
void StdMsgLine(const char* text);

// Severity bits of `status` to the executive's abort flags (bit 13 -> 800h,
// bit 14 -> 80h); either raises the abort request.
StdStatus StdCritErrHook(int status);

// Forgets everything a program run has set up (log, settings, VERR and VMSG
// readings); for tests that run several programs' worth in one process.
void StdErrResetForTest();
