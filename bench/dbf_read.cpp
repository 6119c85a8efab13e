// The dBASE kit's side of the table benchmarks, on a machine:
//   nk_bench_dbf read MACHINE RECORDS ROUNDS
//       writes C:\BENCH.DBF with RECORDS records, copies it to D:\BENCH.DBF
//       (an image drive), then reads every field of every record from each
//       drive ROUNDS times and prints the best time of each as
//       "C: SECONDS" and "D: SECONDS".
//   nk_bench_dbf append MACHINE RECORDS
//       appends RECORDS records one by one (blank, then its key fields) to
//       a table with an index open, and prints "append SECONDS".
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dbf/dbf.h"
#include "platform/dos/dos_files.h"
#include "platform/hosted/hosted.h"
#include "platform/machine/machine.h"

namespace {

DbfFieldDesc Field(const char* name, char type, int width, int decimals = 0) {
  DbfFieldDesc f{};
  std::strncpy(f.name, name, 10);
  f.type = type;
  f.width = uint8_t(width);
  f.decimals = uint8_t(decimals);
  return f;
}

// An EDL-like table: numbers, texts, a date and a flag.
const std::vector<DbfFieldDesc>& Fields() {
  static const std::vector<DbfFieldDesc> f = {
      Field("EVENT", 'N', 4),     Field("ROLL", 'N', 4),      Field("MODE", 'C', 1),
      Field("PLAYIN", 'N', 8),    Field("PLAYOUT", 'N', 8),   Field("RECORDIN", 'N', 8),
      Field("RECORDOUT", 'N', 8), Field("SHOTDESC", 'C', 30), Field("SHOT", 'D', 8),
      Field("GOOD", 'L', 1),      Field("RATE", 'N', 6, 2)};
  return f;
}

bool MakeTable(const char* path, int records) {
  const std::vector<DbfFieldDesc>& f = Fields();
  int t = DbfCreate(path, f.data(), int(f.size()));
  if (t < 0) return false;
  std::vector<uint8_t> rec(size_t(DbfRecordLength(t)));
  for (int i = 0; i < records; ++i) {
    char text[160];
    std::snprintf(text, sizeof text, " %4d%4d%c%8d%8d%8d%8d%-30.30s%04d%02d%02d%c%6.2f", i % 1000, i % 997,
                  "VABC"[i % 4], i * 7, i * 7 + 30, i * 3, i * 3 + 30, i % 3 ? "WIDE SHOT" : "CLOSE UP AT THE DOOR",
                  1990 + i % 30, 1 + i % 12, 1 + i % 28, i % 2 ? 'T' : 'F', (i % 1000) / 7.0);
    std::memcpy(rec.data(), text, rec.size());
    if (DbfAppendRecord(t, rec.data()) < 0) return false;
  }
  return DbfClose(t) == 0;
}

bool CopyFile(const char* from, const char* to) {
  uint16_t in, out, done = 0, wrote = 0;
  if (DosOpen(from, 0, &in) != 0) return false;
  if (DosCreate(to, 0, &out) != 0) return false;
  static char buf[32768];
  bool ok = true;
  while (ok && DosRead(in, buf, sizeof buf, &done) == 0 && done > 0)
    ok = DosWrite(out, buf, done, &wrote) == 0 && wrote == done;
  DosClose(in);
  return DosClose(out) == 0 && ok;
}

// Reads every field of every record; the seconds it took, or -1.
double ReadAll(const char* path, int records) {
  auto t0 = std::chrono::steady_clock::now();
  int t = DbfOpen(path);
  if (t < 0) return -1;
  int n = DbfFieldCount(t);
  std::vector<DbfFieldDesc> f(static_cast<size_t>(n));
  DbfFieldList(t, f.data(), n);
  double sum = 0;
  int seen = 0;
  char text[256];
  for (int rc = DbfGoTop(t); rc == kDbfOn; rc = DbfSkip(t, 1), ++seen) {
    for (int i = 0; i < n; ++i) {
      if (f[size_t(i)].type == 'N') {
        double v = 0;
        DbfGetDouble(t, i + 1, &v);
        sum += v;
      } else {
        DbfGetText(t, i + 1, text, sizeof text);
        sum += text[0];
      }
    }
  }
  DbfClose(t);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (seen != records || sum == 0) return -1;
  return s;
}

// Appends `records` records as a program fills a scene log: a blank record,
// then its key fields, with the index open. The seconds it took, or -1.
double Append(const char* path, int records) {
  const std::vector<DbfFieldDesc>& f = Fields();
  int t = DbfCreate(path, f.data(), int(f.size()));
  if (t < 0 || NdxCreate(t, "C:\\BENCH.NDX", "ROLL*10000000+PLAYIN") < 0) return -1;
  const int roll = DbfFieldByName(t, "ROLL"), playin = DbfFieldByName(t, "PLAYIN");
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < records; ++i) {
    if (DbfAppendBlank(t) < 0 || DbfPutLong(t, roll, 1 + i / 5000) < 0 || DbfPutLong(t, playin, i % 5000 * 30) < 0)
      return -1;
  }
  if (DbfClose(t) != 0) return -1;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (!((mode == "read" && argc == 5) || (mode == "append" && argc == 4))) {
    std::fprintf(stderr, "usage: nk_bench_dbf read MACHINE RECORDS ROUNDS\n"
                         "       nk_bench_dbf append MACHINE RECORDS\n");
    return 2;
  }
  int records = std::atoi(argv[3]), rounds = argc > 4 ? std::atoi(argv[4]) : 1;
  HostedRegisterAll();
  if (MachineAttach(argv[2], "NKBENCH") != 0) return 1;
  int rc = 0;
  if (mode == "append") {
    double s = Append("C:\\APPEND.DBF", records);
    if (s < 0) {
      std::fprintf(stderr, "nk_bench_dbf: appending failed\n");
      rc = 1;
    } else {
      std::printf("append %.6f\n", s);
    }
    MachineDetach();
    return rc;
  }
  if (!MakeTable("C:\\BENCH.DBF", records) || !CopyFile("C:\\BENCH.DBF", "D:\\BENCH.DBF")) {
    std::fprintf(stderr, "nk_bench_dbf: cannot make the table\n");
    rc = 1;
  }
  for (const char* drive : {"C:", "D:"}) {
    if (rc) break;
    std::string path = std::string(drive) + "\\BENCH.DBF";
    double best = -1;
    for (int r = 0; r < rounds; ++r) {
      double s = ReadAll(path.c_str(), records);
      if (s < 0) {
        std::fprintf(stderr, "nk_bench_dbf: reading %s failed\n", path.c_str());
        rc = 1;
        break;
      }
      if (best < 0 || s < best) best = s;
    }
    if (!rc) std::printf("%s %.6f\n", drive, best);
  }
  MachineDetach();
  return rc;
}
