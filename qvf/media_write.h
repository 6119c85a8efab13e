// Writers of playable media files, for the media maker and the stand-ins
// that make media (capture, assembly, audio import): video files of our
// codec's frames, audio files of blocks of 16-bit samples, and stills.
//
// Video file (REEL###.QVF, SFXV###.QVF): the 1024 bytes of the effect
// template's layout, laid out by the fixture writer (the library places
// sub-stream headers one behind the other and cannot leave the pad header
// at 412):
//   0    standard header, 12 file header (HdrVer 3, two streams)
//   132  stream 0 (compressed image), 176 stream 1 (pad)
//   220  compressed-image header: StillPeriod (340) the reference-frame
//        period, DeCodeAlg (348) 200
//   412  pad header: ImagesPer (516) the frame rate
//   1024 frames: a 20-byte frame header (number, previous header's offset,
//        checksum, the video size, 0) and one frame of our codec (at most
//        32 KB); a reference frame every `gop` frames, predicted between
//   then the frame directory (bit 31 on reference frames)
// The fields behind the frames are patched when the file is closed, at the
// offsets the effect renderer patches its own files at.
//
// Audio file (AUDM###, AUDL###, AUDR###.QVF): written by the QVF library:
// one audio stream whose sub-stream header carries LeftVol and RightVol,
// frames of one 888-byte block each.
//
// Still file (STIL###.UVI): 69,120 bytes of planes (256 x 240 luma, then
// 64 x 60 V and 64 x 60 U) and a 36-byte trailer: "VUVI", the title (30
// bytes from offset 4, NUL-padded), two zero bytes.
//
// Every writer makes the file under a name of its own (the extension
// ".$$$") and puts it in place of the named file only when it is whole; a
// failure leaves the old file, if any, as it was.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qvf/qfl.h"
#include "qvf/std_status.h"

constexpr uint32_t kMediaTemplateBytes = 1024;
constexpr uint32_t kMediaAudioBlock = 888;  // one frame of audio
constexpr uint32_t kMediaStillPlanes = 69120;
constexpr uint32_t kMediaStillTrailer = 36;
constexpr uint32_t kMediaStillTitle = 30;
constexpr int kMediaDecodeAlg = 200;

// The template's first 1024 bytes for a video file of `fps` frames a second
// and reference period `gop` (frame count and offsets still 0).
StdStatus MediaVideoTemplate(const char* path, int fps, int gop, std::vector<uint8_t>* out);

struct MediaVideo {
  int fh = -1;
  std::string path, temp;
  int fps = 30, gop = 15;
  int32_t frames = 0, at = 0, prev = 0, largest = 0, first_size = -1;
  bool varies = false;
  std::vector<uint8_t> head;     // the template, patched at the close
  std::vector<uint32_t> dir;     // directory entries
  std::vector<uint8_t> ref;      // the decoded previous picture
  std::vector<uint8_t> frame;    // work buffer for one frame
};
// 0, or the status of the create.
StdStatus MediaVideoCreate(MediaVideo* v, const char* path, int fps, int gop);
// Encodes one packed picture (kCodecRawBytes) and appends it.
StdStatus MediaVideoAdd(MediaVideo* v, const uint8_t* picture);
// Writes the directory and the header and puts the file in place.
StdStatus MediaVideoClose(MediaVideo* v);
// Drops an unfinished file.
void MediaVideoDiscard(MediaVideo* v);

struct MediaAudio {
  QflOpenFile* f = nullptr;
  std::string path, temp;
  int32_t frames = 0;
};
StdStatus MediaAudioCreate(MediaAudio* a, const char* path, int fps, int left_volume, int right_volume);
StdStatus MediaAudioAdd(MediaAudio* a, const uint8_t* block);  // kMediaAudioBlock bytes
StdStatus MediaAudioClose(MediaAudio* a);
void MediaAudioDiscard(MediaAudio* a);

// Writes a still file from a packed picture and a title (at most 30
// characters are kept).
StdStatus MediaStillWrite(const char* path, const uint8_t* picture, const char* title);
