// Writing QVF fixture files: streams of every type with their sub-types and
// any number of sub-stream headers with chosen field values, frames of
// chosen sizes, labels, a VSH block, the frame directory and the file flags;
// files without frame headers, headers at chosen offsets (the effect
// template's layout) and files of the older layout. Used by the qvfmake tool
// and by tests. The frames hold structure, not pictures or sound: their
// bytes are QvfMakeByte, so readers can check what they read.
//
// Three writers:
//   library  (QvfMake's usual path) the QVF library writes the file, so the
//            fixture is what the library makes of the description;
//   layout   when the description asks for what the library never writes (no
//            frame headers, a header at a chosen offset, a chosen first-frame
//            offset): the bytes are laid out here, by the same rules;
//   old      the older layout (header version 0-2) that only the copy
//            program reads.
// Pokes (numbers written at file offsets) are applied last, on any of them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qvf/std_status.h"

// A header field given by name ("DeCodeAlg", "QflCimDeCodeAlg" or, in the
// older layout, a name of its own table) and its value as written.
struct QvfMakeField {
  std::string name;
  std::string value;
};

// One sub-stream header. Each starts from a new header's defaults, its
// OrigFile the file's path and, for a compressed-image stream, StillPeriod
// the stream's period; FrmCnt covers every frame to the last unless given.
struct QvfMakeSub {
  std::vector<QvfMakeField> fields;
  int32_t at = 0;  // file offset (layout writer); 0 = where the writer stands
};

struct QvfMakeStream {
  int type = 3;  // stream type 0-8
  int sub_type = 0;
  std::string name = "Stream Name";
  std::vector<int32_t> sizes;  // data bytes per frame, cycled; empty = none
  int still_period = 1;        // compressed image: a reference frame every n frames
  // Sub-stream headers in writing order; none given = one default header
  // (for types 2-8), unless no_subs.
  std::vector<QvfMakeSub> subs;
  bool no_subs = false;
  std::vector<QvfMakeField> fields;  // stream header fields set after the rest
  // Compressed image: the sequence-header index bytes every frame carries
  // (byte 8 their offset in the frame data, byte 9 their number, then the
  // bytes from that offset); none when empty.
  int index_at = 0;
  std::vector<uint8_t> index;
};

struct QvfMakeLabel {
  std::string name;
  int32_t frame = 0;
};

// A number written at a file offset once the file is made: `width` bytes
// (1, 2 or 4) at `offset`, or at the file header's field `field`.
struct QvfMakePoke {
  int32_t offset = 0;
  int width = 4;
  std::string field;
  int64_t value = 0;
};

struct QvfMakeSpec {
  std::vector<QvfMakeStream> streams;
  int32_t frames = 0;
  int fps = 30;
  std::vector<QvfMakeLabel> labels;
  std::vector<uint8_t> vsh;
  bool dir = true;
  int32_t gap = 0, align = 0;
  // File header Flag: 1 no frame headers (frames of fixed size), 2 left
  // marked as being updated, 4 stub, 8 header only.
  uint32_t flag = 0;
  int32_t first = 0;     // first frame offset (layout writer); 0 = by gap and align
  int old_version = -1;  // 0-2: the older layout with this header version
  std::vector<QvfMakePoke> pokes;
};

// Byte i of stream s's data in frame f. Compressed-image data carry the
// reference-frame bit (bit 2 of the third byte) in frames that are a
// multiple of the stream's still period, and only there, and the stream's
// index bytes when it has them.
uint8_t QvfMakeByte(const QvfMakeStream& st, int s, int32_t f, int32_t i);
int32_t QvfMakeSize(const QvfMakeStream& st, int32_t f);

// Writes the file at the DOS path `path` (default extension "qvf"): 0, or
// the first status met (8605h for a field or poke the description names
// wrongly).
StdStatus QvfMake(const char* path, const QvfMakeSpec& spec);

// The layout writer's bytes for the description, in memory (what QvfMake
// writes when the description asks for the layout writer); 0 or a status.
StdStatus QvfMakeLayoutBytes(const char* path, const QvfMakeSpec& spec, std::vector<uint8_t>* out);

// Parses the tool's arguments (see qvfmake.cpp) into a spec; false with a
// reason in *error.
bool QvfMakeParse(const std::vector<std::string>& args, std::string* path, QvfMakeSpec* spec, std::string* error);
// The text form: one option a line, without its leading "--" ("stream
// video:1000", "header DeCodeAlg=200", "no-dir"); blank lines and lines
// starting with '#' are skipped. Appends the options as arguments.
void QvfMakeTextArgs(const std::string& text, std::vector<std::string>* args);
