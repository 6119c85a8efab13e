// The one path of the media layers' fatal stops, and the engine's console
// lines.
//
// Every fatal code of the shared state, the board link, the disk layer and
// the FAT mapper goes through PlayStop, which calls the installed hook. The
// editor installs PlayFatal (play_fatal.h: the message, a key, the engine's
// shut-down, the menu system's fatal end); the shell installs ShFatalPxrss
// (the default); tests install a hook that records the code and throws.
//
// Codes are the engine's negative internal codes; the messages show them
// negated in hexadecimal, so -0x135 is shown as "135".
#pragma once
#include <cstdint>

// Fatal codes of these layers (negated, as shown).
constexpr int16_t kFatalNoEms = -0x110;
constexpr int16_t kFatalEventHandle = -0x120;
constexpr int16_t kFatalMapEvent = -0x130;
constexpr int16_t kFatalMapFileTable = -0x131;
constexpr int16_t kFatalRemapFileTable = -0x132;
constexpr int16_t kFatalRemapEvent = -0x133;
constexpr int16_t kFatalRemapMix = -0x134;
constexpr int16_t kFatalFileRecord = -0x135;
constexpr int16_t kFatalEventRecord = -0x136;
constexpr int16_t kFatalMixPoint = -0x137;
constexpr int16_t kFatalMapRecords = -0x138;
constexpr int16_t kFatalRemapRecords = -0x139;
constexpr int16_t kFatalExtentRecord = -0x13A;
constexpr int16_t kFatalFatWrite = -0x13F;
constexpr int16_t kFatalNoSharedState = -0x150;  // not fatal: PlayEngineInit returns -1
constexpr int16_t kFatalStreamBuffer = -0x160;
constexpr int16_t kFatalHostMemory = -0x210;
constexpr int16_t kFatalMethod = -0x310;
constexpr int16_t kFatalSlotBusy = -0x330;
constexpr int16_t kFatalFrameCallback = -0x920;

using PlayFatalHook = void (*)(int16_t code);
// Installs the program's fatal stop; null puts back the default,
// ShFatalPxrss.
void PlaySetFatalHook(PlayFatalHook hook);
PlayFatalHook PlayGetFatalHook();
// Stops with `code` through the hook. A hook that returns (none should)
// ends the program with exit code 1.
[[noreturn]] void PlayStop(int16_t code);
// The shell's fatal stop: "Pxrss Fatal error %04x.\n" with the code
// negated, and the end of the program with exit code 1 (a fatal end is
// never reported as success).
[[noreturn]] void ShFatalPxrss(int16_t code);
// How ShFatalPxrss ends the program once its text is made: null (the
// default) prints the text on standard output through DOS and exits 1; the
// shell installs the menu system's fatal exit (text mode back, the screen
// saves released, the text, exit code 1). A routine that returns is
// followed by exit code 1.
using PlayFatalTextEnd = void (*)(const char* text);
void PlaySetFatalTextEnd(PlayFatalTextEnd fn);

// printf to the program's standard output through DOS (handle 1), so the
// lines go where DOS output of the program goes.
void PlayPrintf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Ends the program through DOS with `code` (INT 21h 4Ch).
[[noreturn]] void PlayExit(int code);
