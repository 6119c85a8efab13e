// The input script named by NK_SCRIPT: one line a step.
//
//   # comment                  (blank lines too)
//   key NAME...                press and release each key in turn
//   type TEXT                  the rest of the line, one key a character
//   down NAME / up NAME        a key down or up (held across lines; the
//                              script's end lets go of what it holds)
//   move X Y                   the pointer to (X, Y), screen pixels
//   press BUTTON / release BUTTON     left, right or middle
//   click BUTTON [X Y]         (move), press, release; without X Y where
//                              the program's pointer is now
//   wait N [ticks|frames|ms|s] machine time passes (default ticks)
//   snapshot NAME              the VGA screen to state/NAME.png
//
// A key NAME is a character ("a", "A", "%"), a key name (Esc Enter Tab
// Backspace Space F1-F12 Up Down Left Right Home End PgUp PgDn Ins Del,
// the keypad's Kp0-Kp9 KpDot KpPlus KpMinus KpStar KpSlash KpEnter, the
// shift keys LShift RShift Ctrl RCtrl Alt RAlt Caps Num Scroll), or either
// after modifiers joined by "+": ctrl+a, alt+F3, shift+Tab, rshift+Enter.
//
// Invariants:
//   1. The position (byte offset, line, characters of a "type" line done,
//      the end of a wait) is kept in the machine ("SCRIPT"), so one script
//      drives a whole chain of programs.
//   2. A program that is not started by a program of the chain the script
//      last ran for (through exec or spawn, which pass NK_SCRIPT_RUN on)
//      starts the script afresh: running the same script again on the
//      same machine replays it from its first line.
//   3. A line is carried out only when an input reader found nothing and
//      every earlier input has been taken (scan bytes read, the BIOS
//      buffer and the kit's queue empty, mouse packets handled): scripts
//      never type ahead of the program.
#pragma once
#include <string>

enum class ScriptStatus { kNone, kBusy, kWaiting, kInput, kEnded };

// Carries out lines until one gives input, starts a wait, or the script
// ends. A bad line is a machine fault naming the file and line.
ScriptStatus ScriptPull();
std::string ScriptPath();  // "" without a script

// Hooks the devices install (the script knows nothing of them): every
// snapshot hook is called, in the order added, at a snapshot mark (the
// graphics kit's VGA screen, the board's monitor picture).
void ScriptAddSnapshotHook(int (*fn)(const std::string& name));
void ScriptSetBusyHook(bool (*fn)());

// The hand-over between programs: the script no longer holds any key or
// button (the keyboard and the mouse are released too, see input.h).
void ScriptRelease();

void ScriptAttach();
void ScriptDetach();
