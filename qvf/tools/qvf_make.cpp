#include "qvf/tools/qvf_make.h"

#include <cstdlib>
#include <cstring>

#include "qvf/qfl.h"

uint8_t QvfMakeByte(const QvfMakeStream& st, int s, int32_t f, int32_t i) {
  uint8_t b = uint8_t(f * 31 + s * 7 + i * 13 + 1);
  if (st.type == QflTypeCim && i == 2) {
    bool ref = st.still_period > 0 && f % st.still_period == 0;
    b = ref ? uint8_t(b | 4) : uint8_t(b & ~4);
  }
  return b;
}

int32_t QvfMakeSize(const QvfMakeStream& st, int32_t f) {
  if (st.sizes.empty()) return 0;
  return st.sizes[size_t(f) % st.sizes.size()];
}

namespace {

struct Hdr {
  void* p = nullptr;
  Hdr(int kind, int strm_cnt = 0) { QflHdrAlloc(&p, kind, strm_cnt); }
  ~Hdr() {
    if (p) QflHdrFree(p);
  }
};

StdStatus Fail(QflOpenFile* f, StdStatus s) {
  if (f) QflClose(f);
  return s;
}

StdStatus SetLabels(const char* path, const QvfMakeSpec& spec) {
  QflOpenFile* f = nullptr;
  StdStatus s = QflOpen(path, QflModeUpdate, &f);
  if (s != 0) return s;
  Hdr label(QflKindLabel);
  for (size_t i = 0; i < spec.labels.size(); ++i) {
    if ((s = QflSeek(f, 0, spec.labels[i].frame, QflKindFrm, 0)) != 0) return Fail(f, s);
    int32_t frame_at = f->frm_a;
    QflSet(label.p, QflLabelLabel, spec.labels[i].name.c_str());
    QflSet(label.p, QflLabelFrmOffset, frame_at);
    if ((s = QflSeek(f, 0, int32_t(i), QflKindLabel, 0)) != 0) return Fail(f, s);
    int32_t n = QflWriteHdr(f, 0, label.p);
    if (n < 0) return Fail(f, StdStatus(n));
  }
  return QflClose(f);
}

}  // namespace

StdStatus QvfMake(const char* path, const QvfMakeSpec& spec) {
  QflOpenFile* f = nullptr;
  StdStatus s = QflOpen(path, QflModeCreate, &f);
  if (s != 0) return s;
  int n = int(spec.streams.size());
  {
    Hdr file(QflKindFile);
    QflSet(file.p, QflFileStrmCnt, n);
    QflSet(file.p, QflFileFrmsPerSec, spec.fps);
    int32_t w = QflWriteHdr(f, 0, file.p);
    if (w < 0) return Fail(f, StdStatus(w));
  }
  for (const QvfMakeStream& st : spec.streams) {
    Hdr strm(QflKindStrm);
    QflSet(strm.p, QflStrmType, st.type);
    QflSet(strm.p, QflStrmSubType, st.sub_type);
    QflSet(strm.p, QflStrmFlag, int32_t(QflStrmPlayed));
    QflSet(strm.p, QflStrmStrmName, st.name.c_str());
    int32_t w = QflWriteHdr(f, 0, strm.p);
    if (w < 0) return Fail(f, StdStatus(w));
  }
  for (int i = 0; i < n; ++i) {
    int type = spec.streams[size_t(i)].type;
    if (type < QflKindAud || type > QflKindSparse) continue;
    Hdr sub(type);
    QflSet(sub.p, QflAudOrigFile, path);  // the head's fields share their codes
    if (type == QflTypeCim && spec.streams[size_t(i)].still_period > 0)
      QflSet(sub.p, QflCimStillPeriod, spec.streams[size_t(i)].still_period);
    int32_t w = QflWriteHdr(f, i, sub.p);
    if (w < 0) return Fail(f, StdStatus(w));
  }
  for (const QvfMakeLabel& l : spec.labels) {
    Hdr label(QflKindLabel);
    QflSet(label.p, QflLabelLabel, l.name.c_str());
    int32_t w = QflWriteHdr(f, 0, label.p);
    if (w < 0) return Fail(f, StdStatus(w));
  }
  if (!spec.vsh.empty()) {
    int32_t w = QflWriteVsh(f, spec.vsh.data(), int32_t(spec.vsh.size()));
    if (w < 0) return Fail(f, StdStatus(w));
  }
  if (spec.gap) QflSet(f, 0, spec.gap);
  if (spec.align) QflSet(f, 1, spec.align);
  std::vector<uint8_t> data;
  for (int32_t fr = 0; fr < spec.frames; ++fr) {
    for (int i = 0; i < n; ++i) {
      const QvfMakeStream& st = spec.streams[size_t(i)];
      int32_t size = QvfMakeSize(st, fr);
      data.resize(size_t(size));
      for (int32_t k = 0; k < size; ++k) data[size_t(k)] = QvfMakeByte(st, i, fr, k);
      int32_t w = QflWriteData(f, i, fr, size, data.data());
      if (w < 0) return Fail(f, StdStatus(w));
    }
  }
  if (spec.dir && spec.frames > 0 && (s = QflBuildFrmDir(f)) != 0) return Fail(f, s);
  if ((s = QflClose(f)) != 0) return s;
  if (!spec.labels.empty() && spec.frames > 0) return SetLabels(path, spec);
  return 0;
}

namespace {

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
  return (end && *end == 0 && !t.empty() && v >= 0 && v <= 8) ? int(v) : -1;
}

bool Number(const std::string& s, long lo, long hi, long* out) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || !end || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

}  // namespace

bool QvfMakeParse(const std::vector<std::string>& args, std::string* path, QvfMakeSpec* spec, std::string* error) {
  *spec = QvfMakeSpec{};
  path->clear();
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string* v) {
      if (i + 1 >= args.size()) {
        *error = "missing value after " + a;
        return false;
      }
      *v = args[++i];
      return true;
    };
    std::string v;
    long num = 0;
    if (a == "--frames" || a == "--fps" || a == "--gap" || a == "--align") {
      if (!value(&v) || !Number(v, 0, 0x7FFFFFF, &num)) {
        if (error->empty()) *error = "bad number for " + a;
        return false;
      }
      if (a == "--frames") spec->frames = int32_t(num);
      if (a == "--fps") spec->fps = int(num);
      if (a == "--gap") spec->gap = int32_t(num);
      if (a == "--align") spec->align = int32_t(num);
    } else if (a == "--stream") {
      // TYPE:SIZE[,SIZE...][:NAME[:STILL-PERIOD]]
      if (!value(&v)) return false;
      QvfMakeStream st;
      size_t c1 = v.find(':');
      st.type = TypeByName(v.substr(0, c1));
      if (st.type < 0 || c1 == std::string::npos) {
        *error = "bad stream " + v;
        return false;
      }
      std::string rest = v.substr(c1 + 1);
      size_t c2 = rest.find(':');
      std::string sizes = rest.substr(0, c2);
      for (size_t p = 0; p <= sizes.size();) {
        size_t q = sizes.find(',', p);
        if (q == std::string::npos) q = sizes.size();
        if (!Number(sizes.substr(p, q - p), 0, 0x7FFFFFF, &num)) {
          *error = "bad frame size in " + v;
          return false;
        }
        st.sizes.push_back(int32_t(num));
        p = q + 1;
      }
      if (c2 != std::string::npos) {
        std::string tail = rest.substr(c2 + 1);
        size_t c3 = tail.find(':');
        st.name = tail.substr(0, c3);
        if (c3 != std::string::npos) {
          if (!Number(tail.substr(c3 + 1), 0, 0x7FFFFFF, &num)) {
            *error = "bad still period in " + v;
            return false;
          }
          st.still_period = int(num);
        }
      }
      spec->streams.push_back(st);
    } else if (a == "--label") {
      // NAME@FRAME
      if (!value(&v)) return false;
      size_t at = v.rfind('@');
      if (at == std::string::npos || !Number(v.substr(at + 1), 0, 0x7FFFFFF, &num)) {
        *error = "bad label " + v;
        return false;
      }
      spec->labels.push_back({v.substr(0, at), int32_t(num)});
    } else if (a == "--vsh") {
      // BYTE[,BYTE...] in decimal
      if (!value(&v)) return false;
      for (size_t p = 0; p <= v.size();) {
        size_t q = v.find(',', p);
        if (q == std::string::npos) q = v.size();
        if (!Number(v.substr(p, q - p), 0, 255, &num)) {
          *error = "bad VSH byte in " + v;
          return false;
        }
        spec->vsh.push_back(uint8_t(num));
        p = q + 1;
      }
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
  for (const QvfMakeLabel& l : spec->labels)
    if (l.frame >= spec->frames) {
      *error = "label " + l.name + " beyond the last frame";
      return false;
    }
  return true;
}
