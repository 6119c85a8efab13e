// Shared by the fixture maker's writers and its parser.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qvf/tools/qvf_make.h"

// A field of a header as the maker writes it: `width` 1, 2 or 4 for a
// little-endian integer, -n for an n-byte NUL-padded text.
struct QvfMakeDef {
  int offset = 0;
  int width = 0;
};

// The field `name` of a current-layout header of `kind` (2-8 sub-stream
// headers, 9 file, 11 stream), compared without regard to case, with or
// without the "Qfl" + header prefix.
bool QvfMakeFindField(int kind, const std::string& name, QvfMakeDef* def);
// The field `name` of an older-layout sub-stream header of stream `type`.
bool QvfMakeFindOldField(int type, const std::string& name, QvfMakeDef* def);
// Size of an older-layout sub-stream header of stream `type` (0: none).
int QvfMakeOldSubSize(int type);
// Fills an older-layout sub-stream header with its defaults.
void QvfMakeOldDefaults(int type, uint8_t* hdr);
// Writes `value` (a number in C notation, or a text) into the field.
bool QvfMakePut(uint8_t* hdr, const QvfMakeDef& def, const std::string& value);
// Writes every field of the list; false when one is unknown or its value bad.
bool QvfMakePutAll(uint8_t* hdr, int kind, bool old, const std::vector<QvfMakeField>& fields);
// What is wrong with a description ("" when nothing).
std::string QvfMakeCheck(const QvfMakeSpec& spec);

// The data of stream s in frame f.
void QvfMakeData(const QvfMakeStream& st, int s, int32_t f, std::vector<uint8_t>* out);
// Frame f is a reference frame: every compressed-image stream with data
// begins with reference data (a frame without such data is one too).
bool QvfMakeRefFrame(const QvfMakeSpec& spec, int32_t f);
// The first frame's offset by the writer's rule: `gap` plus the end, or,
// with an alignment, the end rounded down to it plus one alignment.
int32_t QvfMakeFirstFrame(int32_t end, int32_t gap, int32_t align);

// The layout and older-layout writers: the file's bytes, or a status.
StdStatus QvfMakeLayout(const char* path, const QvfMakeSpec& spec, std::vector<uint8_t>* out);
StdStatus QvfMakeOld(const QvfMakeSpec& spec, std::vector<uint8_t>* out);
// Writes `bytes` as the file at `path` (default extension "qvf").
StdStatus QvfMakeWriteBytes(const char* path, const std::vector<uint8_t>& bytes);
