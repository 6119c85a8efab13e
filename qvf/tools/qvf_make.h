// Writing QVF fixture files on the library: streams of video (compressed
// image), audio, stills and the other kinds with chosen frame sizes, labels,
// a VSH block and a frame directory. Used by the qvfmake tool and by tests.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qvf/std_status.h"

struct QvfMakeStream {
  int type = 3;  // stream type 2-8
  int sub_type = 0;
  std::string name = "Stream Name";
  std::vector<int32_t> sizes;  // data bytes per frame, cycled; empty = none
  int still_period = 1;        // compressed image: a reference frame every n frames
};

struct QvfMakeLabel {
  std::string name;
  int32_t frame = 0;
};

struct QvfMakeSpec {
  std::vector<QvfMakeStream> streams;
  int32_t frames = 0;
  int fps = 30;
  std::vector<QvfMakeLabel> labels;
  std::vector<uint8_t> vsh;
  bool dir = true;
  int32_t gap = 0, align = 0;
};

// Byte i of stream s's data in frame f. Compressed-image data carry the
// reference-frame bit (bit 2 of the third byte) in frames that are a
// multiple of the stream's still period, and only there.
uint8_t QvfMakeByte(const QvfMakeStream& st, int s, int32_t f, int32_t i);
int32_t QvfMakeSize(const QvfMakeStream& st, int32_t f);

// Writes the file at the DOS path `path`: 0, or the first library status.
// Labels are written before the frames with no frame yet and set in place
// through an update open once the frames are there.
StdStatus QvfMake(const char* path, const QvfMakeSpec& spec);

// Parses the tool's arguments (see qvfmake.cpp) into a spec; false with a
// reason in *error.
bool QvfMakeParse(const std::vector<std::string>& args, std::string* path, QvfMakeSpec* spec, std::string* error);
