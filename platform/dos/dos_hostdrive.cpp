// The host-directory drive kind: a drive is a directory of the host.
//
// Names: a host entry is visible when its name fits 8.3 (any case); DOS
// sees it in upper case and creates new names in upper case. When two host
// names map to one DOS name, the one already in upper case wins, then the
// first in byte order. Directory order is the order of the DOS names,
// with "." and ".." first below the root.
//
// Attributes: directory from the entry type, read-only from the owner's
// write permission, archive on every file; hidden and system cannot be
// kept and are never reported.
//
// Times: a file's DOS time is its host modification time read as UTC, and
// DOS sets that time from the machine's clock when it creates or writes
// the file (unless the program set the time itself), so listings are the
// same in every run and on every host.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/dos/dos_drive.h"
#include "platform/dos/dos_names.h"
#include "platform/machine/machine.h"

namespace {

// Host directory behind each drive, indexed 0 for A:. An empty string marks a drive that is not
// mounted, and Resolve refuses it.
std::string g_roots[26];

// Tries each prefix in turn: "/a/b" gives "" (skipped), "/a" and "/a/b". A prefix that exists
// already is no error, so mounting an existing directory changes nothing. Returns 0 or a negative
// errno.
int MkdirAll(const std::string& path) {
  std::string cur;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    cur = path.substr(0, j);
    if (!cur.empty() && mkdir(cur.c_str(), 0777) != 0 && errno != EEXIST) return -errno;
    i = j + 1;
  }
  return 0;
}

// Packs a host time, taken as UTC, into the two DOS words. 1995-03-04 10:20:31 gives time 10<<11 |
// 20<<5 | 15 = 0x528F and date 15<<9 | 3<<5 | 4 = 0x1E64; the odd second is lost.
void DosStamp(time_t t, uint16_t* time_out, uint16_t* date_out) {
  struct tm tm;
  gmtime_r(&t, &tm);
  int year = tm.tm_year + 1900 - 1980;
  // The year has seven bits, 1980 to 2107. Only the year is clamped; month, day and time of day
  // stay as they were.
  if (year < 0) year = 0;
  if (year > 127) year = 127;
  *time_out = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
  *date_out = uint16_t((year << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

// Inverse of DosStamp, exact to two seconds. timegm reads the fields as UTC, so the host's time
// zone never enters, and it normalises fields out of range: month 0 becomes December of the year
// before.
time_t HostTime(uint16_t time, uint16_t date) {
  struct tm tm {};
  tm.tm_year = (date >> 9) + 80;
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  return timegm(&tm);
}

// The host time of the machine's clock now.
time_t MachineNowHost() {
  uint16_t time, date;
  DosStampNow(&time, &date);
  return HostTime(time, date);
}

// A directory's DOS time is the time it was made: adding or removing its
// entries leaves it (the host would move it on).
struct KeepDirTime {
  // The constructor saves the parent's times and the destructor puts them back, so a guard must be
  // made before the host call that changes the directory and must outlive it. `path` names the
  // entry, not the directory. When the parent cannot be read, `ok` stays false and nothing is
  // restored.
  std::string dir;
  struct timespec ts[2];
  bool ok = false;
  explicit KeepDirTime(const std::string& path) : dir(path.substr(0, path.rfind('/'))) {
    struct stat st;
    ok = !dir.empty() && stat(dir.c_str(), &st) == 0;
    if (ok) ts[0] = st.st_atim, ts[1] = st.st_mtim;
  }
  ~KeepDirTime() {
    if (ok) utimensat(AT_FDCWD, dir.c_str(), ts, 0);
  }
};

void StampNow(int fd) {
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = MachineNowHost();
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  futimens(fd, ts);
}

// Fills everything but name11, which the caller sets. Returns false for whatever is neither
// directory nor plain file, and callers then treat the entry as absent. Sizes beyond 32 bits are
// reported as 0xFFFFFFFF.
bool EntryFromStat(const struct stat& st, DosDirEntry* e) {
  if (S_ISDIR(st.st_mode)) {
    e->attr = kDosAttrDir;
    e->size = 0;
  } else if (S_ISREG(st.st_mode)) {
    e->attr = kDosAttrArchive;
    e->size = st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(st.st_size);
  } else {
    return false;
  }
  if (!(st.st_mode & S_IWUSR)) e->attr |= kDosAttrReadOnly;
  DosStamp(st.st_mtime, &e->time, &e->date);
  return true;
}

// Host name of the visible entry `name11` in host directory `hostdir`, ""
// when there is none.
std::string FindHostName(const std::string& hostdir, const char name11[11]) {
  // The whole directory must be read, because the host lists names in no useful order and a better
  // candidate may still come.
  DIR* d = opendir(hostdir.c_str());
  if (!d) return "";
  std::string best;
  bool best_upper = false;
  while (struct dirent* de = readdir(d)) {
    char n11[11];
    std::string host = de->d_name;
    if (!DosHostNameTo11(host, n11) || std::memcmp(n11, name11, 11) != 0) continue;
    bool upper = host == Dos11ToName(n11);
    // Of "job.dbf", "Job.dbf" and "JOB.DBF" the last wins; without it "Job.dbf" does, as 'J' sorts
    // before 'j'. The sort in HostList must keep the same preference, or a listing would show one
    // file and an open would reach another.
    if (best.empty() || (upper && !best_upper) || (upper == best_upper && host < best)) {
      best = host;
      best_upper = upper;
    }
  }
  closedir(d);
  return best;
}

// Starts behind the leading backslash: "\JOB\A.DBF" gives "JOB" and "A.DBF", and "\" gives an
// empty list.
std::vector<std::string> Components(const std::string& canon) {
  std::vector<std::string> out;
  size_t i = 1;
  while (i < canon.size()) {
    size_t j = canon.find('\\', i);
    if (j == std::string::npos) j = canon.size();
    if (j > i) out.push_back(canon.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Host path of `canon`; `exists` tells whether the last component was found.
std::string Resolve(uint8_t drive, const std::string& canon, bool* exists) {
  *exists = false;
  // Callers tell three results apart: "" when the drive or a directory on the way is missing, a
  // path with `exists` false when only the last name is missing, and a path with `exists` true.
  // The root has no components and yields the drive's own directory.
  if (drive >= 26 || g_roots[drive].empty()) return "";
  std::string host = g_roots[drive];
  std::vector<std::string> comps = Components(canon);
  for (size_t k = 0; k < comps.size(); ++k) {
    char n11[11];
    if (!DosNameTo11(comps[k], n11, false)) return "";
    std::string found = FindHostName(host, n11);
    bool last = k + 1 == comps.size();
    if (found.empty()) {
      if (!last) return "";
      // The path a new entry would get, in upper case; HostCreate, HostMkdir and HostRename use it
      // as it is.
      return host + "/" + Dos11ToName(n11);
    }
    host += "/" + found;
    if (!last) {
      // Every component but the last must be a directory; the last may be of either kind, and the
      // caller checks it.
      struct stat st;
      if (stat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "";
    }
  }
  *exists = true;
  return host;
}

int ErrnoToDos(int e) {
  switch (e) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EMFILE: case ENFILE: return 4;
    case EEXIST: return 0x50;
    case ENOSPC: return 0x1D;
    default: return 5;
  }
}

bool HostMount(uint8_t drive, const std::string& spec, std::string* error) {
  if (spec.empty()) {
    *error = "a host drive needs a directory";
    return false;
  }
  // Only a spec that is not absolute goes through MachinePath. Trailing slashes are then dropped,
  // since Resolve adds its own before each component.
  std::string root = spec[0] == '/' ? spec : MachinePath(spec);
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (int rc = MkdirAll(root); rc != 0) {
    *error = "cannot make " + root + ": " + std::strerror(-rc);
    return false;
  }
  // Recorded only once the directory could be made, so a failed mount leaves the drive's earlier
  // state.
  g_roots[drive] = root;
  return true;
}

void HostUnmount(uint8_t drive) { g_roots[drive].clear(); }

int HostStat(uint8_t drive, const std::string& canon, DosDirEntry* out) {
  bool exists;
  std::string host = Resolve(drive, canon, &exists);
  // An empty path means the way there is missing (3); a missing last name is 2.
  if (host.empty()) return 3;
  if (!exists) return 2;
  struct stat st;
  if (stat(host.c_str(), &st) != 0 || !EntryFromStat(st, out)) return 2;
  char n11[11];
  // The root has no name of its own, so its entry gets blanks.
  if (canon == "\\") {
    std::memset(out->name11, ' ', 11);
  } else if (DosNameTo11(DosCanonLeaf(canon), n11, false)) {
    std::memcpy(out->name11, n11, 11);
  }
  return 0;
}

int HostList(uint8_t drive, const std::string& dir, std::vector<DosDirEntry>* out) {
  out->clear();
  bool exists;
  std::string host = Resolve(drive, dir, &exists);
  if (host.empty() || !exists) return 3;
  DIR* d = opendir(host.c_str());
  if (!d) return 3;
  struct Cand {
    std::string host;
    bool upper;
    DosDirEntry e;
  };
  std::vector<Cand> cands;
  while (struct dirent* de = readdir(d)) {
    Cand c;
    c.host = de->d_name;
    if (!DosHostNameTo11(c.host, c.e.name11)) continue;
    struct stat st;
    if (stat((host + "/" + c.host).c_str(), &st) != 0 || !EntryFromStat(st, &c.e)) continue;
    c.upper = c.host == Dos11ToName(c.e.name11);
    cands.push_back(c);
  }
  closedir(d);
  // Sorts by DOS name first, which gives the fixed directory order, and then puts the preferred
  // host name first among equals. The loop at the end relies on this to keep just the first of
  // each run.
  std::sort(cands.begin(), cands.end(), [](const Cand& a, const Cand& b) {
    int k = std::memcmp(a.e.name11, b.e.name11, 11);
    if (k != 0) return k < 0;
    if (a.upper != b.upper) return a.upper;
    return a.host < b.host;
  });
  if (dir != "\\") {
    struct stat st;
    DosDirEntry dot;
    // Both dot entries carry this directory's own attributes and time; the parent is not looked up
    // for "..".
    if (stat(host.c_str(), &st) == 0 && EntryFromStat(st, &dot)) {
      std::memcpy(dot.name11, ".          ", 11);
      out->push_back(dot);
      std::memcpy(dot.name11, "..         ", 11);
      out->push_back(dot);
    }
  }
  for (size_t i = 0; i < cands.size(); ++i) {
    if (i > 0 && std::memcmp(cands[i].e.name11, cands[i - 1].e.name11, 11) == 0) continue;
    out->push_back(cands[i].e);
  }
  return 0;
}

// On success `f` holds the descriptor until HostRelease closes it; on failure host_fd is left as
// it was.
int OpenFd(const std::string& host, int flags, mode_t mode, DosOpenFile* f) {
  int fd = open(host.c_str(), flags, mode);
  if (fd < 0) return ErrnoToDos(errno);
  f->host_fd = fd;
  struct stat st;
  if (fstat(fd, &st) == 0) f->size = uint32_t(st.st_size);
  return 0;
}

int HostOpen(uint8_t drive, const std::string& canon, uint8_t access, DosOpenFile* f) {
  DosDirEntry e;
  int rc = HostStat(drive, canon, &e);
  if (rc != 0) return rc;
  if (e.attr & kDosAttrDir) return 5;
  // The low three bits are the access mode and the sharing bits above them are ignored. 0x42
  // therefore opens for reading and writing, while modes 3 to 7 give 0x0C.
  uint8_t mode = access & 7;
  if (mode > 2) return 0x0C;
  // Tested here because the host lets a privileged user open a read-only file for writing.
  if (mode != 0 && (e.attr & kDosAttrReadOnly)) return 5;
  bool exists;
  std::string host = Resolve(drive, canon, &exists);
  int flags = mode == 0 ? O_RDONLY : mode == 1 ? O_WRONLY : O_RDWR;
  f->attr = e.attr;
  return OpenFd(host, flags, 0, f);
}

int HostCreate(uint8_t drive, const std::string& canon, uint16_t attr, bool exclusive,
               DosOpenFile* f) {
  bool exists;
  std::string host = Resolve(drive, canon, &exists);
  if (host.empty()) return 3;
  if (exists) {
    if (exclusive) return 0x50;
    DosDirEntry e;
    if (HostStat(drive, canon, &e) == 0 && (e.attr & (kDosAttrDir | kDosAttrReadOnly))) return 5;
  }
  if (attr & (kDosAttrDir | kDosAttrVolume)) return 5;
  // The mode counts only when the host makes a new file. A file created read-only can still be
  // written through this descriptor, as the host checks permission at open.
  mode_t mode = (attr & kDosAttrReadOnly) ? 0444 : 0666;
  int flags = O_RDWR | O_CREAT | O_TRUNC | (exclusive ? O_EXCL : 0);
  // Must precede the open, which may add an entry and so move the directory's time.
  KeepDirTime keep(host);
  f->attr = uint16_t(kDosAttrArchive | (attr & kDosAttrReadOnly));
  int rc = OpenFd(host, flags, mode, f);
  if (rc == 0) StampNow(f->host_fd);
  return rc;
}

int HostRead(DosOpenFile* f, void* buf, uint16_t count, uint16_t* done) {
  *done = 0;
  uint8_t* p = static_cast<uint8_t*>(buf);
  // The host may return fewer bytes than asked, so reading goes on until the count is met or the
  // file ends. After an error `done` still holds what arrived before it.
  while (*done < count) {
    ssize_t n = read(f->host_fd, p + *done, count - *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EBADF ? 6 : 0x1E;
    }
    if (n == 0) break;
    *done = uint16_t(*done + n);
  }
  return 0;
}

int HostWrite(DosOpenFile* f, const void* buf, uint16_t count, uint16_t* done) {
  *done = 0;
  // A write of zero bytes sets the file's length to the current position, cutting or extending it.
  if (count == 0) {
    off_t at = lseek(f->host_fd, 0, SEEK_CUR);
    if (at < 0 || ftruncate(f->host_fd, at) != 0) return 5;
    f->size = uint32_t(at);
    if (!(f->flags & kDosFileTimeSet)) StampNow(f->host_fd);
    return 0;
  }
  const uint8_t* p = static_cast<const uint8_t*>(buf);
  while (*done < count) {
    ssize_t n = write(f->host_fd, p + *done, count - *done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Leaves the loop with result 0; the caller recognises the full disk by `done` being less
      // than `count`.
      if (errno == ENOSPC || errno == EFBIG) break;  // short: disk full
      return errno == EBADF ? 6 : 0x1D;
    }
    *done = uint16_t(*done + n);
  }
  // Each write moves the host's time on, so the machine's time is set again, unless the program
  // chose a time itself.
  if (!(f->flags & kDosFileTimeSet)) StampNow(f->host_fd);
  return 0;
}

int HostSeek(DosOpenFile* f, int32_t offset, uint8_t whence, uint32_t* pos) {
  int w = whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END;
  // From the start the offset is unsigned, so 0x80000000 means 2 GB and not a negative position.
  // From the current position or the end it is signed.
  off_t at = lseek(f->host_fd, whence == 0 ? off_t(uint32_t(offset)) : off_t(offset), w);
  if (at < 0) return errno == EBADF ? 6 : 0x19;
  *pos = uint32_t(at);
  return 0;
}

void HostRelease(DosOpenFile* f) {
  if (f->host_fd >= 0) close(f->host_fd);
}

// Nothing is buffered here, and the descriptor itself is closed in HostRelease.
int HostClose(DosOpenFile*) { return 0; }

int HostGetTime(DosOpenFile* f, uint16_t* time, uint16_t* date) {
  struct stat st;
  if (fstat(f->host_fd, &st) != 0) return 6;
  DosStamp(st.st_mtime, time, date);
  return 0;
}

int HostSetTime(DosOpenFile* f, uint16_t time, uint16_t date) {
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = HostTime(time, date);
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  return futimens(f->host_fd, ts) == 0 ? 0 : 5;
}

int HostRemove(uint8_t drive, const std::string& canon) {
  DosDirEntry e;
  int rc = HostStat(drive, canon, &e);
  if (rc != 0) return rc;
  // The host's unlink looks at the directory's permissions and not the file's, so read-only has to
  // be refused here.
  if (e.attr & (kDosAttrDir | kDosAttrReadOnly)) return 5;
  bool exists;
  std::string host = Resolve(drive, canon, &exists);
  KeepDirTime keep(host);
  return unlink(host.c_str()) == 0 ? 0 : 5;
}

int HostRename(uint8_t drive, const std::string& from, const std::string& to) {
  DosDirEntry e;
  int rc = HostStat(drive, from, &e);
  if (rc != 0) return rc;
  bool exists;
  std::string host_to = Resolve(drive, to, &exists);
  if (host_to.empty()) return 3;
  // rename(2) would silently replace an existing target. Names are compared as DOS sees them, so a
  // rename that changes only the case also gives 5.
  if (exists) return 5;
  std::string host_from = Resolve(drive, from, &exists);
  KeepDirTime keep_from(host_from), keep_to(host_to);
  return rename(host_from.c_str(), host_to.c_str()) == 0 ? 0 : 5;
}

// rename(2) over the old file: the host switches the name in one step.
int HostReplace(uint8_t drive, const std::string& from, const std::string& to) {
  DosDirEntry e;
  int rc = HostStat(drive, from, &e);
  if (rc != 0) return rc;
  if (e.attr & kDosAttrDir) return 5;
  DosDirEntry old;
  // A failing HostStat is no error here, since there may be no old file; a missing target
  // directory is caught by the empty path below.
  if (HostStat(drive, to, &old) == 0 && (old.attr & (kDosAttrDir | kDosAttrReadOnly))) return 5;
  bool exists;
  // When the old file exists this is its host name in whatever case it has, and the new file takes
  // over that spelling.
  std::string host_to = Resolve(drive, to, &exists);
  if (host_to.empty()) return 3;
  std::string host_from = Resolve(drive, from, &exists);
  if (host_from == host_to) return 0;
  return rename(host_from.c_str(), host_to.c_str()) == 0 ? 0 : 5;
}

int HostSetAttr(uint8_t drive, const std::string& canon, uint16_t attr) {
  DosDirEntry e;
  int rc = HostStat(drive, canon, &e);
  if (rc != 0) return rc;
  // The directory and volume bits are refused for a file but tolerated for a directory. Of the
  // rest only read-only has an effect.
  if ((attr & (kDosAttrDir | kDosAttrVolume)) && !(e.attr & kDosAttrDir)) return 5;
  bool exists;
  std::string host = Resolve(drive, canon, &exists);
  struct stat st;
  if (stat(host.c_str(), &st) != 0) return 2;
  mode_t mode = st.st_mode & 07777;
  // Setting read-only clears all three write bits, but clearing it gives back just the owner's:
  // 0664 becomes 0444 and then 0644.
  mode = (attr & kDosAttrReadOnly) ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
  return chmod(host.c_str(), mode) == 0 ? 0 : 5;
}

int HostMkdir(uint8_t drive, const std::string& canon) {
  bool exists;
  std::string host = Resolve(drive, canon, &exists);
  if (host.empty()) return 3;
  if (exists) return 5;
  KeepDirTime keep(host);
  if (mkdir(host.c_str(), 0777) != 0) return 5;
  // The host stamped the new directory with its own clock; the machine's time replaces that.
  struct timespec ts[2];
  ts[0].tv_sec = ts[1].tv_sec = MachineNowHost();
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  utimensat(AT_FDCWD, host.c_str(), ts, 0);
  return 0;
}

int HostRmdir(uint8_t drive, const std::string& canon) {
  DosDirEntry e;
  int rc = HostStat(drive, canon, &e);
  if (rc != 0) return 3;
  if (!(e.attr & kDosAttrDir) || canon == "\\") return 3;
  bool exists;
  std::string host = Resolve(drive, canon, &exists);
  KeepDirTime keep(host);
  // The host refuses a directory that still holds anything, including names that do not fit 8.3
  // and that DOS does not list.
  return rmdir(host.c_str()) == 0 ? 0 : 5;
}

int HostFreeSpace(uint8_t drive, DosFreeSpaceInfo* out) {
  constexpr uint32_t kCluster = 32768;  // 64 sectors of 512 bytes
  uint64_t free_bytes, total_bytes;
  uint32_t override_kb = DosK().free_override_kb[drive];
  struct statvfs vfs;
  if (statvfs(g_roots[drive].c_str(), &vfs) != 0) return 0x15;
  total_bytes = uint64_t(vfs.f_blocks) * vfs.f_frsize;
  free_bytes = uint64_t(vfs.f_bavail) * vfs.f_frsize;
  // The override is stored plus one, so that 0 can mean none and 1 a full disk. 1025 means 1024
  // KB, which is 32 clusters.
  if (override_kb != 0) free_bytes = uint64_t(override_kb - 1) * 1024;
  // Keeps the total from falling below an overridden free figure.
  if (total_bytes < free_bytes) total_bytes = free_bytes;
  out->bytes_per_sector = 512;
  out->sectors_per_cluster = kCluster / 512;
  // Cluster counts are 16-bit, so larger host disks are reported as 65535 clusters, just under 2
  // GB.
  out->free_clusters = uint16_t(std::min<uint64_t>(free_bytes / kCluster, 0xFFFF));
  out->total_clusters = uint16_t(std::min<uint64_t>(total_bytes / kCluster, 0xFFFF));
  return 0;
}

}  // namespace

std::string DosHostDriveRoot(uint8_t drive) { return drive < 26 ? g_roots[drive] : ""; }

// Also gives a path when the last component does not exist yet; "" means the drive or a directory
// on the way is missing.
std::string DosHostPath(uint8_t drive, const std::string& canon) {
  bool exists;
  return Resolve(drive, canon, &exists);
}

// The entries are matched by position, so their order must follow the members of DosDriveOps.
const DosDriveOps kDosHostDriveOps = {
    "host",       HostMount,  HostUnmount, HostList,    HostStat,      HostOpen,
    HostCreate,   HostRead,   HostWrite,   HostSeek,    HostRelease,   HostClose,
    HostGetTime,  HostSetTime, HostRemove, HostRename,  HostSetAttr,   HostMkdir,
    HostRmdir,    HostFreeSpace, HostReplace,
};
