// nkmedia: makes playable media in a job directory of the machine, for
// tests, the default job and people.
//
//   nkmedia D:\JOB --reel N [--frames F] [--audio none|mono|stereo]
//                  [--gop G] [--tone HZ[,HZ]] [--fps 25|30]
//       REEL###.QVF: F frames (default 300) of test pictures tagged (N,
//       frame) with "REEL ###" and the time code burnt in, a reference
//       frame every G frames (default 15); with audio AUDM### (mono) or
//       AUDL### and AUDR### (stereo) of as many frames: tones (left and
//       right differ; --tone gives them) whose blocks carry their file id
//       and frame
//   nkmedia D:\JOB --effect N --frames L [--gop G] [--fps 25|30]
//       SFXV###.QVF: a video file like a reel, tagged (3000 + N, frame)
//   nkmedia D:\JOB --still N [--title TEXT]
//       STIL###.UVI: a test picture tagged (3500 + N, 0) and its title
//       (default "Still ###", at most 30 characters)
//
// The job directory is made when missing. The frame rate is the board's
// unless --fps gives it. Each file made gives a line "PATH N frames".
// Exit codes: 0 made, 1 not made (with the reason), 2 a bad command line.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/board/board.h"
#include "platform/board/codec.h"
#include "platform/dos/dos_files.h"
#include "platform/hosted/hosted.h"
#include "qvf/media_material.h"
#include "qvf/media_write.h"

namespace {

int Usage(const std::string& why) {
  std::fprintf(stderr,
               "nkmedia: %s\n"
               "usage: nkmedia D:\\JOB --reel N [--frames F] [--audio none|mono|stereo] [--gop G] [--tone HZ[,HZ]]\n"
               "       nkmedia D:\\JOB --effect N --frames L [--gop G]\n"
               "       nkmedia D:\\JOB --still N [--title TEXT]\n"
               "       (--fps 25|30 with any of them)\n",
               why.c_str());
  return 2;
}

int Fail(const std::string& what, StdStatus s) {
  std::fprintf(stderr, "nkmedia: %s not made (status %04Xh)\n", what.c_str(), unsigned(s) & 0xFFFF);
  return 1;
}

bool Number(const std::string& s, long lo, long hi, long* out) {
  char* end = nullptr;
  *out = std::strtol(s.c_str(), &end, 10);
  return !s.empty() && !*end && *out >= lo && *out <= hi;
}

std::string FileName(const std::string& job, const char* prefix, long n, const char* ext) {
  char name[16];
  std::snprintf(name, sizeof name, "%s%03ld.%s", prefix, n, ext);
  return job + "\\" + name;
}

int Video(const std::string& path, uint16_t tag, long frames, int fps, int gop, const std::string& label) {
  MediaVideo v;
  StdStatus s = MediaVideoCreate(&v, path.c_str(), fps, gop);
  if (s != 0) return Fail(path, s);
  std::vector<uint8_t> pic(kCodecRawBytes);
  for (long f = 0; f < frames; ++f) {
    MediaTestPicture(pic.data(), tag, int32_t(f), fps, label);
    if ((s = MediaVideoAdd(&v, pic.data())) != 0) {
      MediaVideoDiscard(&v);
      return Fail(path, s);
    }
  }
  if ((s = MediaVideoClose(&v)) != 0) return Fail(path, s);
  std::printf("%s %ld frames\n", path.c_str(), frames);
  return 0;
}

int Audio(const std::string& path, uint16_t id, long frames, int fps, double hz) {
  MediaAudio a;
  StdStatus s = MediaAudioCreate(&a, path.c_str(), fps, 100, 100);
  if (s != 0) return Fail(path, s);
  std::vector<uint8_t> block(kMediaAudioBlock);
  for (long f = 0; f < frames; ++f) {
    MediaToneBlock(block.data(), id, int32_t(f), fps, hz);
    if ((s = MediaAudioAdd(&a, block.data())) != 0) {
      MediaAudioDiscard(&a);
      return Fail(path, s);
    }
  }
  if ((s = MediaAudioClose(&a)) != 0) return Fail(path, s);
  std::printf("%s %ld frames\n", path.c_str(), frames);
  return 0;
}

// Makes the job directory and its parents when missing.
bool MakeDirs(const std::string& job) {
  for (size_t i = 3; i <= job.size(); ++i) {
    if (i != job.size() && job[i] != '\\') continue;
    std::string part = job.substr(0, i);
    if (!DosIsDir(part.c_str()) && DosMkdir(part.c_str()) != 0) return false;
  }
  return true;
}

int NkmediaMain(int argc, char** argv) {
  if (argc < 2) return Usage("no job directory");
  std::string job = argv[1];
  while (job.size() > 3 && (job.back() == '\\' || job.back() == '/')) job.pop_back();
  if (job.size() < 3 || !std::isalpha(uint8_t(job[0])) || job[1] != ':' || job[2] != '\\')
    return Usage("'" + job + "' is not a directory path (D:\\JOB)");
  std::string kind, audio = "none", title, tone;
  long n = -1, frames = -1, gop = 15, fps = BoardPresent(0) ? BoardGetConfig(0).fps : 30;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (i + 1 >= argc) return Usage(a + " needs a value");
    std::string value = argv[++i];
    long* number = nullptr;
    long lo = 0, hi = 0;
    if (a == "--reel" || a == "--effect" || a == "--still") {
      if (!kind.empty()) return Usage("one of --reel, --effect and --still");
      kind = a.substr(2);
      number = &n;
      lo = kind == "still" ? 0 : 1;
      hi = kind == "reel" ? 999 : kind == "effect" ? 499 : 595;
    } else if (a == "--frames") {
      number = &frames, lo = 1, hi = 100000;
    } else if (a == "--gop") {
      number = &gop, lo = 1, hi = 120;
    } else if (a == "--fps") {
      number = &fps, lo = 25, hi = 30;
    } else if (a == "--audio") {
      audio = value;
      if (audio != "none" && audio != "mono" && audio != "stereo") return Usage("--audio is none, mono or stereo");
    } else if (a == "--title") {
      title = value;
      if (title.size() > kMediaStillTitle) return Usage("a title has at most 30 characters");
    } else if (a == "--tone") {
      tone = value;
    } else {
      return Usage("unknown option " + a);
    }
    if (number && !Number(value, lo, hi, number)) return Usage(a + " takes " + std::to_string(lo) + "-" + std::to_string(hi));
  }
  if (fps != 25 && fps != 30) return Usage("--fps is 25 or 30");
  if (kind.empty()) return Usage("one of --reel, --effect and --still");
  if (kind == "effect" && frames < 0) return Usage("--effect needs --frames");
  if (kind != "reel" && (audio != "none" || !tone.empty())) return Usage("audio belongs to a reel");
  if (kind != "still" && !title.empty()) return Usage("a title belongs to a still");
  if (frames < 0) frames = 300;
  double left = 440 + 20 * (n % 10), right = left * 1.5;
  if (!tone.empty()) {
    char* end = nullptr;
    left = std::strtod(tone.c_str(), &end);
    right = *end == ',' ? std::strtod(end + 1, &end) : left * 1.5;
    if (*end || left < 20 || left > 6000 || right < 20 || right > 6000) return Usage("--tone is HZ[,HZ] (20-6000)");
  }
  if (!MakeDirs(job)) return Fail(job, StdStatus(0xFFFF));
  char label[16];
  if (kind == "still") {
    std::vector<uint8_t> pic(kCodecRawBytes);
    std::snprintf(label, sizeof label, "STILL %03ld", n);
    MediaTestPicture(pic.data(), uint16_t(3500 + n), 0, int(fps), label);
    if (title.empty()) title = "Still " + std::string(label + 6);
    std::string path = FileName(job, "STIL", n, "UVI");
    StdStatus s = MediaStillWrite(path.c_str(), pic.data(), title.c_str());
    if (s != 0) return Fail(path, s);
    std::printf("%s \"%s\"\n", path.c_str(), title.c_str());
    return 0;
  }
  if (kind == "effect") {
    std::snprintf(label, sizeof label, "SFXV %03ld", n);
    return Video(FileName(job, "SFXV", n, "QVF"), uint16_t(3000 + n), frames, int(fps), int(gop), label);
  }
  std::snprintf(label, sizeof label, "REEL %03ld", n);
  int rc = Video(FileName(job, "REEL", n, "QVF"), uint16_t(n), frames, int(fps), int(gop), label);
  if (rc == 0 && audio == "mono") rc = Audio(FileName(job, "AUDM", n, "QVF"), uint16_t(1000 + n), frames, int(fps), left);
  if (rc == 0 && audio == "stereo") {
    rc = Audio(FileName(job, "AUDL", n, "QVF"), uint16_t(1000 + n), frames, int(fps), left);
    if (rc == 0) rc = Audio(FileName(job, "AUDR", n, "QVF"), uint16_t(2000 + n), frames, int(fps), right);
  }
  return rc;
}

}  // namespace

int main(int argc, char** argv) { return HostedMain(argc, argv, "NKMEDIA", NkmediaMain); }
