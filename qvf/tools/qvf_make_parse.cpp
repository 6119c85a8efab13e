// The fixture maker's description: options of the command line, or the same
// options one a line in a text (see qvfmake.cpp for the forms).
#include <strings.h>

#include <cstdlib>

#include "qvf/qvf_format.h"
#include "qvf/tools/qvf_make.h"
#include "qvf/tools/qvf_make_internal.h"

namespace {

// Matches the table first, in exact lower case, then accepts a plain decimal number from 0 to 8;
// -1 means neither. Names may share a type: "still" and "uim" both give 6.
int TypeByName(const std::string& t) {
  static const struct {
    const char* name;
    int type;
  } names[] = {{"video", 3}, {"audio", 2}, {"still", 6},  {"data", 4}, {"ulay", 5},
               {"uim", 6},   {"pad", 7},   {"sparse", 8}, {"cim", 3}};
  for (const auto& n : names)
    if (t == n.name) return n.type;
  char* end = nullptr;
  long v = std::strtol(t.c_str(), &end, 10);
  // strtol reads an empty string as 0 and leaves *end at the terminator, so emptiness needs its
  // own test; "3x" stops at the x and is refused.
  return (end && *end == 0 && !t.empty() && v >= 0 && v <= 8) ? int(v) : -1;
}

// Base 0 lets the text choose its base: "0x10" is 16 and "010" is 8. Both limits are inclusive,
// and *out keeps its old value when the text is refused.
bool Number(const std::string& s, long lo, long hi, long* out) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 0);
  if (s.empty() || !end || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// A sub-type by number or by its name in the type's table ("YUV", "Timecode").
int SubTypeByName(int type, const std::string& t) {
  long v = 0;
  // A number is taken as it stands, without asking whether the type has a name for it; names are
  // tried in slots 0 to 15 only.
  if (Number(t, 0, 0x7FFF, &v)) return int(v);
  for (int k = 0; k < 16; ++k)
    if (strcasecmp(QflStrmSubTypeName(type, k), t.c_str()) == 0 && strcasecmp(t.c_str(), "InValid") != 0) return k;
  return -1;
}

// Keeps empty parts and returns at least one: "" gives one empty string, and "a," gives "a" and
// "". Callers rely on this when they read parts[0] unchecked and when Number refuses the empty
// part left by a missing item.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  for (size_t p = 0; p <= s.size();) {
    size_t q = s.find(sep, p);
    if (q == std::string::npos) q = s.size();
    parts.push_back(s.substr(p, q - p));
    p = q + 1;
  }
  return parts;
}

// FIELD=VALUE[,FIELD=VALUE...]; "at" is the header's place, not a field.
bool Fields(const std::string& v, std::vector<QvfMakeField>* out, int32_t* at) {
  for (const std::string& part : Split(v, ',')) {
    // The first '=' divides the pair, so a value may hold more of them or be empty, but a name may
    // not be empty.
    size_t eq = part.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    std::string name = part.substr(0, eq), value = part.substr(eq + 1);
    // With a null `at`, as --strm passes, "at" is stored like any other field.
    if (at && strcasecmp(name.c_str(), "at") == 0) {
      long n = 0;
      if (!Number(value, 1, 0x7FFFFFFF, &n)) return false;
      *at = int32_t(n);
      continue;
    }
    out->push_back({name, value});
  }
  return true;
}

// TYPE[/SUBTYPE]:SIZE[,SIZE...][:NAME[:STILL-PERIOD]]
bool StreamSpec(const std::string& v, QvfMakeStream* st, std::string* error) {
  // "video/YUV:1000,800:cam:10" becomes type 3, the sub-type found for "YUV", sizes 1000 and 800,
  // name "cam" and period 10. A name cannot hold a colon, since a fifth part is refused.
  std::vector<std::string> parts = Split(v, ':');
  std::string type = parts[0], sub;
  size_t slash = type.find('/');
  if (slash != std::string::npos) {
    sub = type.substr(slash + 1);
    type = type.substr(0, slash);
  }
  st->type = TypeByName(type);
  if (st->type < 0 || parts.size() < 2 || parts.size() > 4) {
    *error = "bad stream " + v;
    return false;
  }
  // An empty sub-type, as in "video/:1000", leaves the default in place; otherwise the condition
  // itself stores the result.
  if (!sub.empty() && (st->sub_type = SubTypeByName(st->type, sub)) < 0) {
    *error = "bad sub-type in " + v;
    return false;
  }
  long num = 0;
  for (const std::string& size : Split(parts[1], ',')) {
    if (!Number(size, 0, 0x7FFFFFF, &num)) {
      *error = "bad frame size in " + v;
      return false;
    }
    st->sizes.push_back(int32_t(num));
  }
  if (parts.size() > 2) st->name = parts[2];
  if (parts.size() > 3) {
    if (!Number(parts[3], 0, 0x7FFFFFF, &num)) {
      *error = "bad still period in " + v;
      return false;
    }
    st->still_period = int(num);
  }
  return true;
}

// OFFSET[:WIDTH]=VALUE or file.FIELD=VALUE
bool PokeSpec(const std::string& v, QvfMakePoke* p) {
  size_t eq = v.find('=');
  if (eq == std::string::npos) return false;
  std::string at = v.substr(0, eq);
  char* end = nullptr;
  long long value = std::strtoll(v.c_str() + eq + 1, &end, 0);
  // An empty value must be caught here, since strtoll would read it as 0.
  if (eq + 1 == v.size() || !end || *end) return false;
  p->value = value;
  if (at.rfind("file.", 0) == 0) {
    p->field = at.substr(5);
    return !p->field.empty();
  }
  std::vector<std::string> parts = Split(at, ':');
  // The width is 4 unless given, and only 1, 2 and 4 pass: "0x20:2=5" sets offset 32, width 2 and
  // value 5.
  long off = 0, width = 4;
  if (parts.size() > 2 || !Number(parts[0], 0, 0x7FFFFFFF, &off)) return false;
  if (parts.size() == 2 && (!Number(parts[1], 1, 4, &width) || width == 3)) return false;
  p->offset = int32_t(off);
  p->width = int(width);
  return true;
}

}  // namespace

// Appends to args what the command line would have held: "stream video:1000" becomes "--stream"
// and "video:1000". A '#' starts a comment only as the first non-blank character, and since each
// name gets its dashes, a text cannot supply the file name.
void QvfMakeTextArgs(const std::string& text, std::vector<std::string>* args) {
  for (std::string line : Split(text, '\n')) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    line = line.substr(start);
    size_t space = line.find_first_of(" \t");
    std::string name = line.substr(0, space);
    args->push_back(name.rfind("--", 0) == 0 ? name : "--" + name);
    // Trailing blanks are already gone, so a blank found here has text after it and the inner
    // search succeeds. The value is the whole rest of the line, inner blanks included.
    if (space != std::string::npos) args->push_back(line.substr(line.find_first_not_of(" \t", space)));
  }
}

// Walks the arguments once, in order, and stops at the first error with false and a message; spec
// may then be partly filled. Order matters, because --header, --strm and --index apply to the
// latest --stream.
bool QvfMakeParse(const std::vector<std::string>& args, std::string* path, QvfMakeSpec* spec, std::string* error) {
  *spec = QvfMakeSpec{};
  path->clear();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v;
    // Takes the next argument whatever it looks like, even one with leading dashes, and moves i
    // past it.
    auto value = [&]() {
      if (i + 1 >= args.size()) {
        *error = "missing value after " + a;
        return false;
      }
      v = args[++i];
      return true;
    };
    auto bad = [&](const std::string& what) {
      *error = "bad " + what + " " + v;
      return false;
    };
    long num = 0;
    if (a == "--frames" || a == "--fps" || a == "--gap" || a == "--align" || a == "--first" || a == "--flag" ||
        a == "--old") {
      if (!value()) return false;
      long hi = a == "--old" ? 2 : a == "--flag" ? 0xF : 0x7FFFFFF;
      if (!Number(v, 0, hi, &num)) return bad("number for " + a);
      if (a == "--frames") spec->frames = int32_t(num);
      if (a == "--fps") spec->fps = int(num);
      if (a == "--gap") spec->gap = int32_t(num);
      if (a == "--align") spec->align = int32_t(num);
      if (a == "--first") spec->first = int32_t(num);
      if (a == "--flag") spec->flag = uint32_t(num);
      if (a == "--old") spec->old_version = int(num);
    } else if (a == "--stream") {
      if (!value()) return false;
      QvfMakeStream st;
      if (!StreamSpec(v, &st, error)) return false;
      spec->streams.push_back(st);
    } else if (a == "--header" || a == "--strm") {
      if (!value()) return false;
      if (spec->streams.empty()) {
        *error = a + " before the first --stream";
        return false;
      }
      // This reference holds only for this pass of the loop; a later --stream may move the
      // vector's elements.
      QvfMakeStream& st = spec->streams.back();
      if (a == "--strm") {
        if (!Fields(v, &st.fields, nullptr)) return bad("stream header fields");
      } else if (v == "none") {
        // "none" also drops the headers given before it, and a later --header cancels it again.
        st.no_subs = true;
        st.subs.clear();
      } else {
        QvfMakeSub sub;
        if (!Fields(v, &sub.fields, &sub.at)) return bad("sub-stream header");
        st.no_subs = false;
        st.subs.push_back(sub);
      }
    } else if (a == "--index") {
      // OFFSET:BYTE[,BYTE...] for the last stream
      if (!value()) return false;
      if (spec->streams.empty()) {
        *error = a + " before the first --stream";
        return false;
      }
      QvfMakeStream& st = spec->streams.back();
      size_t colon = v.find(':');
      if (colon == std::string::npos || !Number(v.substr(0, colon), 10, 255, &num)) return bad("index offset in");
      st.index_at = int(num);
      // A repeated --index replaces the earlier bytes, whereas --vsh below adds to them.
      st.index.clear();
      for (const std::string& byte : Split(v.substr(colon + 1), ',')) {
        if (!Number(byte, 0, 255, &num)) return bad("index byte in");
        st.index.push_back(uint8_t(num));
      }
      // The number of index bytes has to fit in one data byte of the frame.
      if (st.index.size() > 255) return bad("index bytes in");
    } else if (a == "--label") {
      // NAME@FRAME
      if (!value()) return false;
      // The last '@' divides, so "a@b@5" is the name "a@b" at frame 5.
      size_t at = v.rfind('@');
      if (at == std::string::npos || !Number(v.substr(at + 1), 0, 0x7FFFFFF, &num)) return bad("label");
      spec->labels.push_back({v.substr(0, at), int32_t(num)});
    } else if (a == "--vsh") {
      // BYTE[,BYTE...]
      if (!value()) return false;
      for (const std::string& byte : Split(v, ',')) {
        if (!Number(byte, 0, 255, &num)) return bad("VSH byte in");
        spec->vsh.push_back(uint8_t(num));
      }
    } else if (a == "--poke") {
      if (!value()) return false;
      QvfMakePoke p;
      if (!PokeSpec(v, &p)) return bad("poke");
      spec->pokes.push_back(p);
    } else if (a == "--no-dir") {
      spec->dir = false;
    } else if (!a.empty() && a[0] == '-') {
      *error = "unknown option " + a;
      return false;
    } else if (path->empty()) {
      *path = a;
    } else {
      *error = "more than one file name";
      return false;
    }
  }
  if (path->empty()) {
    *error = "no file name";
    return false;
  }
  *error = QvfMakeCheck(*spec);
  // QvfMakeCheck's text is the verdict on the description as a whole: an empty one means success.
  return error->empty();
}
