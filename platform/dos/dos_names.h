// DOS names: 8.3 file names, their 11-character directory form, wildcards,
// and canonical DOS paths.
//
// Definitions:
//   name11   the directory form of a name: 8 name characters and 3
//            extension characters, upper case, blank-padded, no dot ("." and
//            ".." are ".          " and "..         ").
//   pattern  a name11 that may hold '?'; '*' in a typed name fills the rest
//            of its part with '?', so "UNDO??" also matches "UNDO" and "UNDO1".
//   canon    a canonical DOS path without the drive: "\" for the root, else
//            "\DIR\NAME.EXT", upper case, no "." or ".." left, at most
//            kDosMaxPath characters.
//
// Invariants:
//   1. A name typed by a program is cut to 8.3 as DOS does; a host name is
//      visible only when it fits 8.3 as it is (DosHostNameTo11).
//   2. Every procedure here is pure: no machine, no drive.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kDosMaxPath = 67;  // "\" + 63 characters of directory + name

// True for a character DOS accepts in a file name (after upper-casing).
bool DosNameChar(uint8_t c);

// One path component (name, "." or "..") into its name11 form. Lower case is
// raised, trailing blanks are ignored, a long part is cut to 8 or 3.
// `allow_wild`: '*' and '?' are accepted. Returns false for a name DOS
// refuses (empty, two dots, a bad character).
bool DosNameTo11(const std::string& name, char out11[11], bool allow_wild);
// The typed form of a name11: "NAME.EXT", "NAME", "." or "..".
std::string Dos11ToName(const char in11[11]);
// True when `name11` matches `pattern11` ('?' matches any character,
// including the padding blank).
bool DosMatch11(const char pattern11[11], const char name11[11]);
// `tmpl11` with each '?' replaced by the character of `src11` at the same
// place (COPY and REN destinations, the FCB rename).
void DosApplyTemplate11(const char src11[11], const char tmpl11[11], char out11[11]);
bool DosHasWild11(const char name11[11]);

// The name11 of a host directory entry, when the host name fits 8.3 exactly
// (case-insensitive); false makes the entry invisible to DOS.
bool DosHostNameTo11(const std::string& host, char out11[11]);

// A DOS path split into drive and canonical path. `cur_drive` is 0 for A:;
// `cwd` returns the canonical current directory of a drive ("\" or
// "\JOB"). '/' is accepted as a separator. With `allow_wild` the last
// component may hold wildcards. Results: 0, 3 (path not found: bad
// component, too long, ".." above the root), 0x0F (bad drive letter).
using DosCwdFn = std::string (*)(uint8_t drive);
int DosCanonPath(const std::string& path, uint8_t cur_drive, DosCwdFn cwd, bool allow_wild,
                 uint8_t* drive, std::string* canon);
// The directory part ("\" for a file of the root) and the last component of
// a canonical path.
std::string DosCanonDir(const std::string& canon);
std::string DosCanonLeaf(const std::string& canon);
// `dir` + "\" + `leaf` without doubling the root's backslash.
std::string DosCanonJoin(const std::string& dir, const std::string& leaf);
