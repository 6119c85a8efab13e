/*
 * Prints a QVF header held in memory as labelled text lines, and separately finds a field's code
 * from its name. QflPrintHdr takes the kind and size from the memory header that belongs to the
 * pointer, not from the caller, and checks that memory header before using either. The kind then
 * selects the structure the bytes are read as. File, group, stream, frame, label and directory
 * headers each have a layout of their own, while the sub-stream kinds share PrintSub, which prints
 * the common head, the fields of the kind and last the DCF id. Nothing here changes the header or
 * keeps state between calls.
 */
#include "qvftools/lib/qfl_print.h"

#include <cstdarg>
#include <cstring>

#include "qvf/qfl.h"
#include "qvf/std_err.h"
#include "qvftools/lib/qvt_glue.h"

namespace {

// One field line: a tab, the formatted text, a line end.
void __attribute__((format(printf, 2, 3))) Line(FILE* out, const char* fmt, ...) {
  // Text beyond 159 characters is cut off and still terminated by vsnprintf. The lines here are a
  // short label with one or two numbers, so they fit; longer character fields go through Quoted,
  // which has no such buffer.
  char text[160];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  // The finished text is passed as an argument, not as the format, so a percent sign in it would
  // not be interpreted again.
  StdFprintf(out, "\t%s\n", text);
}

// A character field between double quotes, at most `width` bytes of it.
void Quoted(FILE* out, const char* label, const char* field, int width) {
  // A field filled to its full width may have no terminating zero, so the length is bounded by the
  // width and passed as the precision. A 16-byte field with 16 characters prints all 16, and one
  // with a zero after 5 prints 5.
  int n = int(strnlen(field, size_t(width)));
  StdFprintf(out, "\t%s = \"%.*s\"\n", label, n, field);
}

// The identifier in its reading order (the last stored byte first).
void Id(FILE* out, const char* label, uint32_t id) {
  // Shifting takes the characters from the value's high byte down, whatever the machine's byte
  // order. The value 0x41424344 prints as ABCD.
  StdFprintf(out, "\t%s = %c%c%c%c\n", label, char(id >> 24), char(id >> 16), char(id >> 8), char(id));
}

// 32-bit values as the 16-bit run-time printed them: %ld signed, %lX as
// the 32 bits unsigned.
long L(int32_t v) { return long(v); }
// The parameter is 32 bits wide so that a negative field is not sign-extended where long has 64
// bits: -1 prints as 0xFFFFFFFF, not as sixteen digits. Callers convert offsets through int32_t
// and uint32_t for the same reason.
unsigned long X(uint32_t v) { return static_cast<unsigned long>(v); }

void PrintFile(FILE* out, const QflFile* h) {
  Id(out, "ID", h->HdrID);
  Line(out, "Size = %d", int(h->HdrSize));
  Line(out, "Version = %d", int(h->HdrVer));
  Line(out, "Stream Group Count = %d", int(h->StrmGrpCnt));
  Line(out, "Stream Group Size = %d", int(h->StrmGrpSize));
  Line(out, "Stream Group Offset = 0x%lX", X(uint32_t(int32_t(h->StrmGrpOffset))));
  Line(out, "Stream Group Version = %d", int(h->StrmGrpVer));
  Line(out, "Frames per Second = %d", int(h->FrmsPerSec));
  Line(out, "Stream Size = %d", int(h->StrmSize));
  Line(out, "Stream Version = %d", int(h->StrmVer));
  Line(out, "Stream Count = %d", int(h->StrmCnt));
  Line(out, "Stream Offset = 0x%lX", X(uint32_t(int32_t(h->StrmOffset))));
  Line(out, "Hdr Pool Offset = 0x%lX", X(uint32_t(int32_t(h->HdrPoolOffset))));
  Line(out, "Frame Label Count = %ld", L(h->LabelCnt));
  Line(out, "Frame Label Offset = 0x%lX", X(uint32_t(int32_t(h->LabelOffset))));
  Line(out, "Frame Label Size = %d", int(h->LabelSize));
  Line(out, "Frame Label Version = %d", int(h->LabelVer));
  Line(out, "Vsh Offset = 0x%lX", X(uint32_t(int32_t(h->VshOffset))));
  // The size is taken as unsigned 16-bit, as ReadVsh in the writer takes it, so the bits 0x8000
  // print as 32768 and not as a negative number.
  Line(out, "Vsh Size = %u", unsigned(uint16_t(h->VshSize)));
  Line(out, "Frame Version = %d", int(h->FrmVer));
  Line(out, "Frame Count = %ld", L(h->FrmCnt));
  Line(out, "Frame Size = %ld", L(h->FrmSize));
  Line(out, "First Frame Offset = 0x%lX", X(uint32_t(int32_t(h->FirstFrmOffset))));
  Line(out, "End of Frames Offset = 0x%lX", X(uint32_t(int32_t(h->EndOfFrmsOffset))));
  Line(out, "Frame Header Size = %d", int(h->FrmHdrSize));
  Line(out, "Frame Index Size = %d", int(h->FrmDirSize));
  Line(out, "Frame Index Offset = 0x%lX", X(uint32_t(int32_t(h->FrmDirOffset))));
  Line(out, "Frame Index Version = %d", int(h->FrmDirVer));
  Line(out, "Flag = 0x%lX", X(h->Flag));
  Line(out, "Free Block Offset = 0x%lX", X(uint32_t(int32_t(h->FreeBlockOffset))));
  // The patch bytes share one line, so they are written directly; Line would end the line after
  // each value.
  StdFprintf(out, "\tPatch Bytes =");
  // Each byte is sign-extended to 16 bits before printing: 0x7F prints as 0x7F, but 0x80 prints as
  // 0xFF80. The int8_t step gives the same output whether plain char is signed or unsigned.
  for (char c : h->Patch) StdFprintf(out, " 0x%X", unsigned(uint16_t(int16_t(int8_t(c)))));
  StdFprintf(out, "\n");
}

void PrintStrmGrp(FILE* out, const QflStrmGrp* h) {
  Id(out, "HdrID", h->HdrID);
  Line(out, "Stream Count = %d", int(h->StrmCnt));
  Line(out, "First Stream = %d", int(h->FirstStrmNum));
  Line(out, "Flag = 0x%lX", X(h->Flag));
  // The width comes from sizeof on the array member, so it follows the structure if the field's
  // length changes.
  Quoted(out, "Stream Group Name", h->Name, sizeof h->Name);
}

void PrintStrm(FILE* out, const QflStrm* h) {
  Id(out, "HdrID", h->HdrID);
  Line(out, "Type = %d", int(h->Type));
  Line(out, "SubType = %d", int(h->SubType));
  Line(out, "Hdr Count = %d", int(h->HdrCnt));
  Line(out, "Next Stream = %d", int(h->NextStrmNum));
  Line(out, "Stream Group = %d", int(h->StrmGrpNum));
  Line(out, "Flag = 0x%lX", X(h->Flag));
  Line(out, "Frame Size = %ld", L(h->FrmSize));
  Line(out, "First Header Offset = 0x%lX", X(uint32_t(int32_t(h->FirstHdrOffset))));
  Quoted(out, "Stream Name", h->StrmName, sizeof h->StrmName);
}

// The fields between a sub-stream header's shared head and its DCF id.
void PrintSubBody(FILE* out, int kind, const void* hdr) {
  // The kind must be the one the header was allocated with, because each case casts the bytes to
  // that kind's structure without checking HdrID.
  switch (kind) {
    case QflKindAud: {
      const QflAud* h = static_cast<const QflAud*>(hdr);
      Quoted(out, "Library", h->Lib, sizeof h->Lib);
      Quoted(out, "Algorithm", h->Alg, sizeof h->Alg);
      Line(out, "Sample Rate = %ld Bits/Sec", L(h->Parm1));
      Line(out, "Frequence Cutoff = %d Hz", int(h->Parm2));
      Line(out, "Sub Frames = %d / Frame", int(h->Parm3));
      Line(out, "Frames per Second = %d", int(h->Parm4));
      Line(out, "Left Vol = %d", int(h->LeftVol));
      Line(out, "Right Vol = %d", int(h->RightVol));
      Line(out, "Loop Offset = 0x%lX", X(uint32_t(int32_t(h->LoopOffset))));
      Line(out, "Start Frame = %ld", L(h->StartFrm));
      Line(out, "Flag = 0x%lX", X(h->Flag));
      return;
    }
    case QflKindCim: {
      const QflCim* h = static_cast<const QflCim*>(hdr);
      Line(out, "X Pos = %d", int(h->XPos));
      Line(out, "Y Pos = %d", int(h->YPos));
      Line(out, "X Size = %d", int(h->XLen));
      Line(out, "Y Size = %d", int(h->YLen));
      Line(out, "X Crop = %d", int(h->XCrop));
      Line(out, "Y Crop = %d", int(h->YCrop));
      Line(out, "Drop Frame = %d", int(h->DropFrm));
      Line(out, "Drop Phase = %d", int(h->DropPhase));
      Line(out, "Still Period = %ld", L(h->StillPeriod));
      Line(out, "Minimum Buffers = %d", int(h->BufsMin));
      Line(out, "Maximum Buffers = %d", int(h->BufsMax));
      Line(out, "Decompression Alg = %d", int(h->DeCodeAlg));
      return;
    }
    case QflKindData:
      Line(out, "Byte Count = %ld", L(static_cast<const QflData*>(hdr)->ByteCnt));
      return;
    case QflKindUim: {
      const QflUim* h = static_cast<const QflUim*>(hdr);
      Line(out, "X Pos = %d", int(h->XPos));
      Line(out, "Y Pos = %d", int(h->YPos));
      Line(out, "X Size = %d", int(h->XLen));
      Line(out, "Y Size = %d", int(h->YLen));
      Line(out, "Pixel Width = %d", int(h->PixBits));
      return;
    }
    case QflKindPad: {
      const QflPad* h = static_cast<const QflPad*>(hdr);
      // Both parts of the ratio are printed as stored and nothing is divided, so zero seconds
      // needs no special handling.
      Line(out, "Images Per Seconds = %ld / %ld", L(h->ImagesPer), L(h->Seconds));
      Line(out, "Video Fast = %ld", L(h->VidFast));
      Line(out, "Video Variable = %ld", L(h->VidVar));
      Line(out, "Video Reverse = %ld", L(h->VidRev));
      Line(out, "Video Start = %ld", L(h->VidStart));
      Line(out, "Underlay Fast = %d", int(h->UlayFast));
      Line(out, "Underlay Variable = %d", int(h->UlayVar));
      Line(out, "Underlay Reverse = %d", int(h->UlayRev));
      Line(out, "Underlay Start = %d", int(h->UlayStart));
      Line(out, "Pipe Depth = %d", int(h->PipeDepth));
      Line(out, "Pipe Start = %d", int(h->PipeStart));
      Line(out, "Minimum Seek = %d", int(h->MinSeek));
      Line(out, "Minimum Pad = %d", int(h->MinPad));
      return;
    }
    default:  // underlay and sparse: nothing more
      return;
  }
}

// The DCF id stands at a different offset in each kind.
int32_t DcfIdOf(int kind, const void* hdr) {
  // The shared head has no DCF id, so the full structure type must be known to find it. The
  // default reads the header as QflSparse, so a new sub-stream kind needs its own case here as
  // well as in PrintSubBody and KindName.
  switch (kind) {
    case QflKindAud: return static_cast<const QflAud*>(hdr)->DCFId;
    case QflKindCim: return static_cast<const QflCim*>(hdr)->DCFId;
    case QflKindData: return static_cast<const QflData*>(hdr)->DCFId;
    case QflKindUlay: return static_cast<const QflUlay*>(hdr)->DCFId;
    case QflKindUim: return static_cast<const QflUim*>(hdr)->DCFId;
    case QflKindPad: return static_cast<const QflPad*>(hdr)->DCFId;
    default: return static_cast<const QflSparse*>(hdr)->DCFId;
  }
}

void PrintSub(FILE* out, int kind, const void* hdr) {
  // The shared head lies at the start of every sub-stream structure, which is why the same pointer
  // serves here and, cast to the full type, in PrintSubBody and DcfIdOf.
  const QflSubHead* h = static_cast<const QflSubHead*>(hdr);
  Id(out, "HdrID", h->HdrID);
  Line(out, "Size = %d", int(h->HdrSize));
  Line(out, "Version = %d", int(h->HdrVer));
  Quoted(out, "Original File Name", h->OrigFile, sizeof h->OrigFile);
  Line(out, "First Frame = %ld", L(h->OrigFrm));
  Line(out, "Original Stream Number = %d", int(h->OrigStrm));
  // Printed as stored. The last header that QflCmdListExec writes for a stream carries
  // QflFrmCntAll, so a very large number here means "to the end" and not a real length.
  Line(out, "Frame Count = %ld", L(h->FrmCnt));
  Line(out, "Next Header Offset = 0x%lX", X(uint32_t(int32_t(h->NextHdrOffset))));
  PrintSubBody(out, kind, hdr);
  Line(out, "DCF Id = %ld", L(DcfIdOf(kind, hdr)));
}

void PrintFrm(FILE* out, const QflFrm* h, int size) {
  Line(out, "Frame Number = %ld", L(h->FrmNum));
  Line(out, "Rev Offset = 0x%lX", X(uint32_t(int32_t(h->RevOffset))));
  Line(out, "ChkSum = 0x%lX", X(h->ChkSum));
  // Twelve bytes go to the three fields above and each stream's size takes four. A size of 24
  // gives (24 - 12) / 4 = 3 streams, 12 gives none, and a smaller size does not enter the loop
  // with a valid index. The count comes from the allocation, not from a file header.
  int streams = (size - 12) / 4;
  for (int i = 0; i < streams; ++i) Line(out, "StreamFrameSize[%d] = %ld", i, L(QflFrmSizes(h)[i]));
}

// Also decides which kinds QflPrintHdr accepts: null makes it stop before any cast, so a kind must
// be named here before its fields can be printed.
const char* KindName(int kind) {
  switch (kind) {
    case QflKindFile: return "QflFile";
    case QflKindStrmGrp: return "QflStrmGrp";
    case QflKindStrm: return "QflStrm";
    case QflKindAud: return "QflAud";
    case QflKindCim: return "QflCim";
    case QflKindData: return "QflData";
    case QflKindUlay: return "QflUlay";
    case QflKindUim: return "QflUim";
    case QflKindPad: return "QflPad";
    case QflKindSparse: return "QflSparse";
    case QflKindFrm: return "QflFrm";
    case QflKindLabel: return "QflLabel";
    case QflKindFrmDir: return "QflFrmDir";
    default: return nullptr;
  }
}

}  // namespace

// The match is exact, including case, and the first entry with the name wins. A null or unknown
// name gives -1 and logs nothing, so the caller has to test for it.
int32_t QflFieldCode(const char* name) {
  if (!name) return -1;
  for (int i = 0; i < QflFieldCount; ++i)
    if (std::strcmp(QflFields[i].name, name) == 0) return QflFields[i].code;
  return -1;
}

StdStatus QflPrintHdr(FILE* out, const void* header) {
  // Tested before QflMemOf, which works from this pointer to reach the memory header. The pointer
  // must therefore be a header with such a memory header, not a bare structure.
  if (!header) return StdErrLog(QflErrNull);
  const QflMemHdr* mem = QflMemOf(const_cast<void*>(header));
  // This must come before Kind and Size are read, since they decide the casts and the number of
  // stream sizes printed below. On failure nothing has been written to out.
  StdStatus s = QflMemCheck(mem);
  if (s != 0) {
    StdErrReport("QflPrintHdr header problem");
    return s;
  }
  int kind = mem->Kind;
  const char* name = KindName(kind);
  // A kind without a name is reported in the output only: the status is still 0, so the caller
  // sees no error.
  if (!name) {
    StdFprintf(out, "Undefined Structure Type\n");
    return 0;
  }
  StdFprintf(out, "Header type is %s\n", name);
  switch (kind) {
    case QflKindFile: PrintFile(out, static_cast<const QflFile*>(header)); break;
    case QflKindStrmGrp: PrintStrmGrp(out, static_cast<const QflStrmGrp*>(header)); break;
    case QflKindStrm: PrintStrm(out, static_cast<const QflStrm*>(header)); break;
    // Only this layout varies in length, so PrintFrm also needs the size from the memory header.
    case QflKindFrm: PrintFrm(out, static_cast<const QflFrm*>(header), mem->Size); break;
    case QflKindLabel: {
      const QflLabel* h = static_cast<const QflLabel*>(header);
      Quoted(out, "Logical Name", h->Label, sizeof h->Label);
      Line(out, "Frame Offset = 0x%lX", X(uint32_t(int32_t(h->FrmOffset))));
      break;
    }
    case QflKindFrmDir: {
      // One 32-bit word holds both a flag and the offset, and the two masks separate them. The
      // flag prints as its bit value in place, not as 1, and as 0x0 when clear.
      uint32_t e = static_cast<const QflFrmDir*>(header)->FrmOffset;
      Line(out, "Still Frame  = 0x%lx", X(e & QflDirRefBit));
      Line(out, "Frame Offset = 0x%lX", X(e & QflDirOffsetMask));
      break;
    }
    // KindName has already turned away unknown kinds, so what arrives here is one of the
    // sub-stream kinds: audio, compressed image, data, underlay, uncompressed image, pad or
    // sparse.
    default: PrintSub(out, kind, header); break;
  }
  return 0;
}
