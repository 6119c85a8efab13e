// A small text-script runner for golden edit runs. One command a line:
//   bank N                 a fresh event bank of N slots (default 1260)
//   tracks N               the editor's audio track count
//   event K CH ROLL SIN SOUT RIN ROUT [TRANS LEN] [after N]
//                          store a raw event (EdlInsertEvent)
//   insert T TIME REEL SIN LEN   clip insert on track T
//   remove T START LEN     range removal on track T
//   retime | clean | normalise | rebuild | recount | repair (retime + clean)
//   arm T... | disarm | overwrite on|off | pos N | mark N | trim on|off
//   liftdelete | toggle T P      lift-delete, record-track toggle
//   checkpoint A | restore N | undo | afterload | edl N
//   choose R               the row the Undo list answers with
//   file SLOT              the records of a snapshot file, decoded
//   hold N | fx N F | dmark N C  set the hold bit, effect file, mark of slot N
//   dump                   the lists (DumpLists)
//   show                   record position and changes-made flag
//   log                    the editor calls since the last "log"
//   # ...                  a comment
// Results of refused commands are printed as "<command>: refused". After
// every command the list invariants are checked; a break is printed as
// "INVARIANT: ...".
#pragma once
#include <string>

std::string RunEdlScript(const std::string& script);
