// Shared pieces of the kit's tests: an error routine that records the codes
// it is handed, and the field lists of the tables the tests build.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "platform/dbf/dbf.h"

inline std::vector<int>& DbfTestErrors() {
  static std::vector<int> errors;
  return errors;
}
inline void DbfTestRecordError(int code) { DbfTestErrors().push_back(code); }

inline DbfFieldDesc Field(const char* name, char type, int width, int decimals = 0) {
  DbfFieldDesc f{};
  strncpy(f.name, name, 10);
  f.type = type;
  f.width = uint8_t(width);
  f.decimals = uint8_t(decimals);
  return f;
}

// A scene log like the job's: reel, prefix, frames and the computed key.
inline std::vector<DbfFieldDesc> SceneFields() {
  return {Field("ROLL", 'N', 4),   Field("SP", 'C', 2),      Field("SHOTDESC", 'C', 30),
          Field("PLAYIN", 'N', 8), Field("PLAYOUT", 'N', 8), Field("LOGKEY", 'N', 17),
          Field("SHOT", 'D', 8),   Field("GOOD", 'L', 1),    Field("RATE", 'N', 6, 2)};
}

// The text of field `name` of the current record, trailing blanks kept.
inline std::string FieldText(int t, const char* name) {
  char buf[256];
  int f = DbfFieldByName(t, name);
  if (f < 0 || DbfGetText(t, f, buf, sizeof buf) < 0) return "<error>";
  return buf;
}

inline int32_t FieldLong(int t, const char* name) {
  int32_t v = -999999;
  DbfGetLong(t, DbfFieldByName(t, name), &v);
  return v;
}
