// An independent reader of QVF files for the tests, written from the format's
// own byte tables (not from the library's records): it walks a whole file
// and names every field it finds, so a test can check a file the library
// wrote byte by byte.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qvftest {

using Fields = std::map<std::string, int64_t>;  // numbers, sign-extended
using Texts = std::map<std::string, std::string>;

struct Header {
  int64_t offset = 0;
  Fields num;
  Texts text;
  int64_t operator[](const std::string& name) const { return num.at(name); }
};

struct Frame {
  int64_t offset = 0;
  int64_t num = 0, rev = 0;
  uint32_t chk = 0;
  bool chk_ok = false;
  std::vector<int64_t> sizes;
  std::vector<std::vector<uint8_t>> data;  // per stream
};

struct Decoded {
  Header std, file;
  std::vector<Header> streams;
  std::vector<std::vector<Header>> subs;  // per stream, in chain order
  std::vector<Header> labels;
  std::vector<uint8_t> vsh;
  std::vector<Frame> frames;
  std::vector<uint32_t> dir;          // raw entries
  std::vector<std::string> problems;  // empty for a sound file
};

// Layout of one header kind: (name, offset, width) with width 2 or 4 for
// signed integers, 1 for a byte, and -n for an n-byte text field.
struct FieldDef {
  const char* name;
  int offset;
  int width;
};
const std::vector<FieldDef>& FileHeaderDefs();
const std::vector<FieldDef>& StreamHeaderDefs();
// Sub-stream headers of stream type 2-8 (head included).
const std::vector<FieldDef>& SubHeaderDefs(int type);
int SubHeaderSize(int type);

Header DecodeHeader(const std::vector<uint8_t>& bytes, int64_t offset, const std::vector<FieldDef>& defs);
// A file of the current layout; with file Flag 1 its frames have no headers
// and stand FrmSize bytes apart, each stream taking its stream's FrmSize.
Decoded Decode(const std::vector<uint8_t>& bytes);

// A file of the older layout (header version 0-2): the 100-byte header,
// the stream index, the older sub-stream headers, the VSH block and the
// frames with their check words (sizes only where frames have headers).
struct DecodedOld {
  Header file;
  std::vector<Header> streams;            // stream index entries
  std::vector<std::vector<Header>> subs;  // per stream
  std::vector<uint8_t> vsh;
  std::vector<Frame> frames;  // chk_ok: the check word matches
  std::vector<uint32_t> index;
  std::vector<std::string> problems;
};
DecodedOld DecodeOld(const std::vector<uint8_t>& bytes);
// Four letters of an ID as the format stores them.
std::string IdText(uint32_t id);

}  // namespace qvftest
