// A text-script runner for golden trim, lift, paste and flip runs on a
// machine's job directory (the caller provides the machine and makes the
// job directory current). One command a line:
//   bank N | tracks N      a fresh event bank of N slots; the audio track count
//   event K CH ROLL SIN SOUT RIN ROUT [TRANS LEN] [after N]
//                          store a raw event (EdlInsertEvent)
//   repair                 retime and clean
//   arm T... | disarm      arm tracks (0 video, 1-6 audio)
//   overwrite on|off | overlay on|off | precue on|off | rate N
//   pos N | mark N         record position; lift mark (its flag set)
//   next N                 nextNumber (to bring an EDL near its limits)
//   hold N | fx N F        hold bit, effect file of slot N
//   answer cancel          the trim panel's next answer: cancelled
//   answer DT DH trim|slide  ... tail + DT, head + DH, ended with Trim or Slide
//   yes | no | esc         the next yes/no box answer
//   trim                   TrimRun
//   lift move|copy | paste MoveLiftMoveCopy: lift; paste while the lift waits
//   flip | end             MoveFlipTracks; MoveEnd
//   save | load            MoveSaveState; MoveLoadState (prints refusals)
//   checkpoint A           UndoCheckpoint
//   restore N              UndoRestore
//   clear                  empty lists and buffer from slot 1 (another EDL is
//                          loaded)
//   fresh                  the lift state a new program starts with (the
//                          buffer, its span and length all clear)
//   mixfiles               lift files written for the armed channels and
//                          logged as the paste reads them
//   mkdir NAME | write NAME TEXT ("|" a line end) | cat NAME
//   diskfull N | faults off  writes after the first N come back short
//   locks                  the buffer's lock flags, video first ('L' locked)
//   movefile               "MOVE.EDL" decoded, "MOVESTAT.US" as text
//   dump                   track lists, then the buffer lists ("L0".."L6")
//   show                   record position, changes-made, lift flags
//   log                    the editor calls since the last "log"; the four
//                          calls of a checkpoint print as "checkpoint S: label"
//   # ...                  a comment
// After every command MoveCheckLists is run; a break prints "INVARIANT: ...".
// A command the runner does not know goes to `extra` (the rest of its line
// in `in`); false there prints "unknown command".
#pragma once
#include <functional>
#include <istream>
#include <ostream>
#include <string>

using MoveScriptExtra = std::function<bool(const std::string& cmd, std::istream& in, std::ostream& out)>;
std::string RunMoveScript(const std::string& script, const MoveScriptExtra& extra = {});
