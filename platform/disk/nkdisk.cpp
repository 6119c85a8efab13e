// nkdisk: makes and fills disk images for machines and test fixtures.
//
//   nkdisk create IMAGE C/H/S[/SECTOR] [PART...]
//       PART is TYPE:SIZE for a primary partition (TYPE in hex: 0 empty
//       slot, 4, 6, 0E FAT16, 5 extended (SIZE 0: as large as its logical
//       drives), 17 hidden) or LTYPE:SIZE for a logical drive; SIZE in
//       sectors, or bytes with K or M.
//   nkdisk format IMAGE[:N] [--cluster SECTORS] [--fat12] [--label TEXT]
//   nkdisk put IMAGE[:N] HOSTFILE DOSPATH [--clusters LIST]
//       LIST places the clusters explicitly: "100-119,300,302-310".
//   nkdisk get IMAGE[:N] DOSPATH HOSTFILE
//   nkdisk mkdir IMAGE[:N] DOSPATH
//   nkdisk ls IMAGE[:N] [DOSPATH]
//   nkdisk extents IMAGE[:N] DOSPATH     first volume sector and count a run
//   nkdisk info IMAGE
// N is the partition (0 the whole disk, 1-4 primary, 5 on logical). The
// geometry is the one `create` recorded with the image; --geometry
// C/H/S[/SECTOR] gives it for images made otherwise (format needs it when
// the sector size cannot be told).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/disk/disk_image.h"
#include "platform/disk/fat16.h"
#include "platform/disk/partition.h"

namespace {

// Goes to stderr, so it never mixes with a listing on stdout. The 2 it returns becomes the exit
// status, distinct from the 1 that Fail returns.
int Usage() {
  std::fprintf(stderr,
               "usage: nkdisk create IMAGE C/H/S[/SECTOR] [TYPE:SIZE | LTYPE:SIZE]...\n"
               "       nkdisk format IMAGE[:N] [--cluster SECTORS] [--fat12] [--label TEXT]\n"
               "       nkdisk put IMAGE[:N] HOSTFILE DOSPATH [--clusters LIST]\n"
               "       nkdisk get IMAGE[:N] DOSPATH HOSTFILE\n"
               "       nkdisk mkdir IMAGE[:N] DOSPATH\n"
               "       nkdisk ls IMAGE[:N] [DOSPATH]\n"
               "       nkdisk extents IMAGE[:N] DOSPATH\n"
               "       nkdisk info IMAGE\n"
               "  (every command: --geometry C/H/S[/SECTOR])\n");
  return 2;
}

// Returns the exit status, so a caller can report and leave in one statement. OpenImage and Mount
// hand this 1 up, and their callers pass it on without a second message.
int Fail(const std::string& msg) {
  std::fprintf(stderr, "nkdisk: %s\n", msg.c_str());
  return 1;
}

// A bare number is already a count of sectors; K or M makes it bytes, rounded up to whole sectors.
// With 512-byte sectors "1K" gives 2 and "1M" gives 2048. Zero is accepted here, because an
// extended partition or an empty slot may have it; the table writer rejects it where it makes no
// sense.
bool ParseSize(const std::string& text, uint32_t sector, uint32_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  uint64_t bytes_per = 0;
  if (*end == 'K' || *end == 'k') bytes_per = 1024;
  else if (*end == 'M' || *end == 'm') bytes_per = 1024 * 1024;
  else if (*end != 0) return false;
  // A suffix must be the last character, so "10KB" is refused.
  if (bytes_per && end[1] != 0) return false;
  uint64_t sectors = bytes_per ? (v * bytes_per + sector - 1) / sector : v;
  if (sectors > 0xFFFFFFFFull) return false;
  *out = uint32_t(sectors);
  return true;
}

// Expands the list into one number per cluster in the order written, which need not be ascending:
// "100-119,300" gives 21 entries. Duplicates are kept. An empty list is a failure, so a successful
// --clusters leaves a non-empty vector, and main takes that as the sign that the option was given.
bool ParseClusters(const std::string& text, std::vector<uint16_t>* out) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t comma = text.find(',', pos);
    std::string item = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
    unsigned a = 0, b = 0;
    char tail = 0;
    int n = std::sscanf(item.c_str(), "%u-%u%c", &a, &b, &tail);
    if (n == 1) b = a;
    else if (n != 2) return false;
    // Clusters 0 and 1 do not exist in a FAT, and from FFF7h on the values mark bad clusters and
    // chain ends. The upper bound also keeps the cast to 16 bits below lossless.
    if (a < 2 || b < a || b > 0xFFF6) return false;
    for (unsigned c = a; c <= b; ++c) out->push_back(uint16_t(c));
    if (comma == std::string::npos) break;
    pos = comma + 1;
  }
  return !out->empty();
}

// Finds the size by seeking to the end, then reads it all in one go. A short read is a failure,
// while an empty file succeeds with an empty vector.
bool ReadHostFile(const std::string& path, std::vector<uint8_t>* out) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  long size = ok ? std::ftell(f) : -1;
  ok = size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    out->resize(size_t(size));
    ok = std::fread(out->data(), 1, out->size(), f) == out->size();
  }
  std::fclose(f);
  return ok;
}

// The options every command shares, and what they name.
struct Target {
  std::string image;
  // Stays 0, the whole disk, when the argument has no ":N".
  int partition = 0;
  bool geometry_given = false;
  // Turns false when the sector size is merely assumed. A given or recorded geometry leaves it
  // true; format refuses to run without it.
  bool sector_size_known = true;
  DiskGeometry geo;
  DiskImage img;
  // Filled by OpenImage; format works on this alone.
  PartitionInfo part;
  // Valid after Mount, not after OpenImage.
  FatVolume vol;
};

// Splits "IMAGE:N".
void SplitTarget(const std::string& arg, Target* t) {
  // Takes the last colon, and then only if nothing but digits follows: "a.img:1" is partition 1 of
  // a.img, while "C:\a.img" stays whole as a file name.
  size_t colon = arg.rfind(':');
  if (colon != std::string::npos && colon + 1 < arg.size() &&
      arg.find_first_not_of("0123456789", colon + 1) == std::string::npos) {
    t->image = arg.substr(0, colon);
    t->partition = std::atoi(arg.c_str() + colon + 1);
  } else {
    t->image = arg;
  }
}

// The geometry: --geometry, else the one recorded with the image, else a
// guess from the partition table or the file size (whose sector size may
// only be assumed: `sector_size_known`).
int OpenImage(Target* t, bool writable) {
  // The order matters: each source is tried only if the one before it failed, so a given geometry
  // is never overwritten by a recorded or guessed one.
  if (!t->geometry_given && !DiskImageRecordedGeometry(t->image, &t->geo) &&
      !PartitionGuessGeometry(t->image, &t->geo, &t->sector_size_known)) {
    // An unpartitioned image of the common 16 heads, 63 sectors.
    FILE* f = std::fopen(t->image.c_str(), "rb");
    if (!f) return Fail("cannot open " + t->image + ": " + std::strerror(errno));
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fclose(f);
    // One cylinder is 516096 bytes, so a file of 10321920 bytes becomes 20 cylinders. A size that
    // is not a whole number of cylinders is refused rather than rounded.
    long per_cyl = 16L * 63 * 512;
    if (size <= 0 || size % per_cyl || size / per_cyl > kMaxCylinders)
      return Fail(t->image + ": no partition table; give --geometry C/H/S");
    t->geo = DiskGeometry{uint16_t(size / per_cyl), 16, 63, 512};
    t->sector_size_known = false;
  }
  int rc = DiskImageOpen(t->image, t->geo, writable, &t->img);
  // Errors come back as negated errno values; EINVAL gets its own text because the system's
  // wording would not point to the geometry.
  if (rc != 0)
    return Fail("cannot open " + t->image + ": " + (rc == -EINVAL ? "smaller than its geometry" : std::strerror(-rc)));
  // Partition 0 is found without any table, which lets an unpartitioned image through.
  if (PartitionFind(t->img, t->partition, &t->part) != 0)
    return Fail(t->image + ": no partition " + std::to_string(t->partition));
  return 0;
}

// Must succeed before any call that takes t->vol. Commands that just read pass writable as false.
int Mount(Target* t, bool writable) {
  if (int rc = OpenImage(t, writable)) return rc;
  std::string error;
  if (FatMount(&t->img, t->part, &t->vol, &error) != 0) return Fail(t->image + ": " + error);
  return 0;
}

// Parses every request before it creates the file, so a mistyped partition leaves no image behind.
// Whether the partitions fit is found out later, by PartitionWriteTable, when the image already
// exists.
int Create(const std::vector<std::string>& args) {
  if (args.size() < 2) return Usage();
  DiskGeometry g;
  if (!GeometryParse(args[1], &g)) return Fail("bad geometry " + args[1] + " (C/H/S[/512|1024])");
  std::vector<PartitionRequest> requests;
  for (size_t i = 2; i < args.size(); ++i) {
    std::string a = args[i];
    PartitionRequest s;
    if (!a.empty() && (a[0] == 'L' || a[0] == 'l')) {
      s.logical = true;
      a = a.substr(1);
    }
    size_t colon = a.find(':');
    std::string type_text = colon == std::string::npos ? "" : a.substr(0, colon);
    char* end = nullptr;
    unsigned long type = std::strtoul(type_text.c_str(), &end, 16);
    // Without a colon type_text is empty and the test stops there, before the size is cut out at
    // colon + 1. "L6:10M" arrives here as type 6, size "10M", with the logical flag set.
    if (type_text.empty() || type > 0xFF || *end != 0 ||
        !ParseSize(a.substr(colon + 1), g.sector_size, &s.sectors))
      return Fail("bad partition " + args[i] + " (TYPE:SIZE or LTYPE:SIZE)");
    s.type = uint8_t(type);
    requests.push_back(s);
  }
  int rc = DiskImageCreate(args[0], g);
  if (rc != 0) return Fail("cannot create " + args[0] + ": " + std::strerror(-rc));
  // Without requests no table is written; such an image can still be used as partition 0.
  if (requests.empty()) return 0;
  DiskImage img;
  if (DiskImageOpen(args[0], g, true, &img) != 0) return Fail("cannot open " + args[0]);
  std::vector<PartitionInfo> made;
  std::string error;
  rc = PartitionWriteTable(img, requests, &made, &error);
  // Closed before rc is looked at, so that both outcomes release the image.
  DiskImageClose(&img);
  if (rc != 0) return Fail(error);
  // Shows the real extents, which are mostly larger than requested because ends are rounded up to
  // a cylinder. Empty slots and the extended partition itself are not in the list.
  for (size_t i = 0; i < made.size(); ++i)
    std::printf("type %02X first %u count %u\n", made[i].type, made[i].first, made[i].count);
  return 0;
}

// Copies a host file onto the volume a piece at a time.
int Put(Target* t, const std::string& host, const std::string& dos) {
  // Opened before the volume is mounted for writing, so a missing host file leaves the image
  // untouched.
  FILE* in = std::fopen(host.c_str(), "rb");
  if (!in) return Fail("cannot read " + host);
  // Closes the host file on each of the returns below.
  struct Closer {
    FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{in};
  if (int rc = Mount(t, true)) return rc;
  FatFile f;
  // The time stamp is a constant, not the clock, so repeated runs give the file the same date. The
  // false permits an existing file, as it is the exclusive flag.
  int rc = FatCreate(&t->vol, dos, 0, FatDosTime(12, 0, 0), FatDosDate(1996, 1, 1), false, &f);
  if (rc) return Fail(dos + ": cannot create (DOS error " + std::to_string(rc) + ")");
  std::vector<uint8_t> buf(1 << 20);
  // 64 bits wide, so that at + n cannot wrap before it is compared with the largest size a 32-bit
  // FAT size field can hold.
  uint64_t at = 0;
  for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), in)) > 0; at += n) {
    if (at + n > 0xFFFFFFFFull) return Fail(host + " is too large");
    uint32_t done = 0;
    rc = FatWrite(&t->vol, &f, uint32_t(at), buf.data(), uint32_t(n), &done);
    // A full volume is no error code: it shows as success with fewer bytes written than asked for.
    if (rc || done != n) return Fail(dos + ": " + (rc ? "write failed" : "volume full"));
  }
  // fread returns 0 at the end of the file and on an error alike; this tells them apart.
  if (std::ferror(in)) return Fail("cannot read " + host);
  return 0;
}

// Does not mount, so it also works on partitions that are not formatted or hold another file
// system.
int Info(Target* t) {
  if (int rc = OpenImage(t, false)) return rc;
  std::printf("geometry %u/%u/%u/%u\n", t->geo.cylinders, t->geo.heads, t->geo.sectors, t->geo.sector_size);
  for (int n = 1; n < 64; ++n) {
    PartitionInfo p;
    if (PartitionFind(t->img, n, &p) != 0) {
      // Among 1-4 a miss is just an unused slot and the search goes on. Logical drives are
      // numbered without gaps, so the first miss from 5 on ends the list.
      if (n > 4) break;
      continue;
    }
    std::printf("partition %d type %02X first %u count %u\n", n, p.type, p.first, p.count);
  }
  return 0;
}

}  // namespace

// Sorts the arguments first, so options may stand before or after the positional ones, and then
// runs the command on what is left in pos. An option that a command has no use for is accepted and
// ignored.
int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string cmd = argv[1];
  std::vector<std::string> pos;
  Target t;
  FatFormatOptions fmt;
  std::vector<uint16_t> clusters;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    // Steps i past the value, which keeps the loop from taking it for a positional argument. False
    // if the option is the last word.
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--geometry") {
      if (!value(&v) || !GeometryParse(v, &t.geo)) return Fail("bad --geometry");
      t.geometry_given = true;
    } else if (a == "--cluster") {
      if (!value(&v)) return Usage();
      fmt.sectors_per_cluster = uint8_t(std::atoi(v.c_str()));
      // atoi gives 0 for text that is not a number, so this catches that too.
      if (fmt.sectors_per_cluster == 0) return Fail("bad --cluster");
    } else if (a == "--fat12") {
      fmt.fat12 = true;
    } else if (a == "--label") {
      if (!value(&v)) return Usage();
      fmt.label = v;
      for (char& ch : fmt.label) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    } else if (a == "--clusters") {
      if (!value(&v) || !ParseClusters(v, &clusters)) return Fail("bad --clusters");
    } else if (a.size() > 2 && a[0] == '-' && a[1] == '-') {
      // An unknown option ends here instead of being taken for a file name.
      return Usage();
    } else {
      pos.push_back(a);
    }
  }
  // Runs before SplitTarget: the image name is used as typed, without a ":N".
  if (cmd == "create") return Create(pos);
  if (pos.empty()) return Usage();
  SplitTarget(pos[0], &t);
  std::string error;
  if (cmd == "info") return Info(&t);
  if (cmd == "format") {
    if (pos.size() != 1) return Usage();
    // OpenImage and not Mount, since there need not be a FAT volume yet.
    if (int rc = OpenImage(&t, true)) return rc;
    // Formatting with an assumed sector size would put the volume in the
    // wrong place on a disk of 1024-byte sectors.
    if (!t.sector_size_known)
      return Fail(t.image + ": its sector size is not recorded; give --geometry C/H/S/SECTOR");
    if (FatFormat(t.img, t.part, fmt, &error) != 0) return Fail(error);
    return 0;
  }
  if (cmd == "put") {
    if (pos.size() != 3) return Usage();
    // Explicit placement needs the whole file in memory, as FatPlaceFile takes data and cluster
    // list together; the ordinary way copies in pieces.
    if (!clusters.empty()) {
      std::vector<uint8_t> data;
      if (!ReadHostFile(pos[1], &data)) return Fail("cannot read " + pos[1]);
      if (data.size() > 0xFFFFFFFFull) return Fail(pos[1] + " is too large");
      if (int rc = Mount(&t, true)) return rc;
      if (FatPlaceFile(&t.vol, pos[2], data, clusters, &error) != 0) return Fail(pos[2] + ": " + error);
      return 0;
    }
    return Put(&t, pos[1], pos[2]);
  }
  if (cmd == "get") {
    if (pos.size() != 3) return Usage();
    if (int rc = Mount(&t, false)) return rc;
    FatFile f;
    if (int rc = FatOpen(&t.vol, pos[1], &f)) return Fail(pos[1] + ": not found (DOS error " + std::to_string(rc) + ")");
    std::vector<uint8_t> data(f.size);
    uint32_t done = 0;
    // Fewer bytes than the directory entry promises, as with a chain that ends early, count as a
    // failure.
    if (FatRead(&t.vol, &f, 0, data.data(), f.size, &done) != 0 || done != f.size) return Fail(pos[1] + ": read failed");
    // Opened after the read has succeeded, so a failed get does not truncate an existing host
    // file.
    std::ofstream out(pos[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
    if (!out) return Fail("cannot write " + pos[2]);
    return 0;
  }
  if (cmd == "mkdir") {
    if (pos.size() != 2) return Usage();
    if (int rc = Mount(&t, true)) return rc;
    if (int rc = FatMkdir(&t.vol, pos[1], FatDosTime(12, 0, 0), FatDosDate(1996, 1, 1)))
      return Fail(pos[1] + ": cannot make the directory (DOS error " + std::to_string(rc) + ")");
    return 0;
  }
  if (cmd == "ls") {
    if (pos.size() > 2) return Usage();
    if (int rc = Mount(&t, false)) return rc;
    std::string dir = pos.size() == 2 ? pos[1] : "";
    FatFind find;
    FatDirEntry e;
    // An empty dir gives "\*.*", the root. The mask 16h adds hidden and system files and
    // directories to the ordinary ones, but not the volume label.
    int rc = FatFindFirst(&t.vol, dir + "\\*.*", 0x16, &find, &e);
    while (rc == 0) {
      std::printf("%-12s %s %10u\n", FatName83ToText(e.name).c_str(), (e.attr & kAttrDirectory) ? "<DIR>" : "     ",
                  uint32_t(e.size));
      rc = FatFindNext(&t.vol, &find, &e);
    }
    // 3 is DOS's "path not found". Other codes just end the listing, so a directory without
    // entries still prints the free space.
    if (rc == 3) return Fail(dir + ": no such directory");
    std::printf("%u bytes free\n", FatFreeClusters(&t.vol) * FatClusterBytes(&t.vol));
    return 0;
  }
  if (cmd == "extents") {
    if (pos.size() != 2) return Usage();
    if (int rc = Mount(&t, false)) return rc;
    FatFile f;
    if (FatOpen(&t.vol, pos[1], &f) != 0) return Fail(pos[1] + ": not found");
    for (const FatExtent& x : FatExtents(&t.vol, f.first)) std::printf("%u %u\n", x.first, x.count);
    return 0;
  }
  return Usage();
}
