// The editor's text files: whole-file writes that leave the old file or the
// new one under the name, never none, and bounded line reads.
//
// Every file the editor writes ("nkc.cfg", mix, overlay and lift files) is
// written whole under its temporary name (the name with the extension
// "$$$") and then takes the file's place in one step (the engine's
// EdlWriteWhole); a failure leaves the old file and removes the temporary
// one. Text is written with CR LF.
#pragma once
#include <cstdint>
#include <string>

struct DosFile;

// The temporary name of `name`: its extension replaced by "$$$"
// ("UNDO\UNDO1005.MIX" -> "UNDO\UNDO1005.$$$").
std::string EdTempName(const std::string& name);
// Writes `text` (lines ending in "\n", written as CR LF) whole as `name`.
// False, with the old file as it was, when any step fails.
bool EdWriteTextFile(const std::string& name, const std::string& text);

// One line of a text file: at most `bound` characters are kept in `buf`
// (which holds bound + 1), the rest of a longer line is consumed; the line
// end is not kept.
enum class EdLine {
  kEnd,   // no more lines
  kLine,  // a line of at most `bound` characters
  kLong,  // a longer line, its first `bound` characters kept
};
EdLine EdReadLine(DosFile* f, char* buf, int bound);
