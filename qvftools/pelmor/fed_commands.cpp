// The file editor's commands: copy (into an edit list, or a whole file
// through the copy program), empty, write, show and set, the shell escape
// and the help; and the parser's actions that call them.
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/dos_exec.h"
#include "qvf/qvf_fields.h"
#include "qvf/std_err.h"
#include "qvftools/lib/qfl_print.h"
#include "qvftools/lib/qvt_glue.h"
#include "qvftools/lib/qvt_hold.h"
#include "qvftools/pelmor/fed_internal.h"

namespace {

// The open source that `name` would be written over, or null.
FedSlot* OpenSourceNamed(const char* name) {
  // Both names are completed here, but just the full path serves the lookup. A name that cannot be
  // completed gives null, the same answer as a file that is not open.
  char full[StdPathMax + 1], tmp[StdPathMax + 1];
  return QvtNewFileNames(name, full, tmp) ? FedSourceAt(full) : nullptr;
}

// The message goes through "%s", so a percent sign in it is not taken as a format.
StdStatus Refused(const char* msg) {
  FedError("%s", msg);
  return FedErrCommand;
}

// A whole file to a whole file: the copy program, through the command
// interpreter.
StdStatus CopyWhole(const FedSpec* src, const FedSpec* dst) {
  // Checked before the command runs, because the copy program would write over a file the editor
  // still has open.
  if (OpenSourceNamed(dst->name)) return Refused("Source and destination are the same file");
  std::string line = std::string("runkel ") + src->name + " " + dst->name;
  // The child program writes to the same console, so the editor's own buffered text has to go out
  // first.
  std::fflush(stdout);
  std::fflush(stderr);
  int rc = DosSystem(line);
  if (rc != 0) return Refused("Runkel failed");
  return 0;
}

}  // namespace

StdStatus FedCopy(int cmd, FedSpec* src, FedSpec* dst) {
  // -2 marks a part the user left out. With no group and no stream on either side, the copy is
  // file to file and needs no edit list.
  if (src->group == -2 && src->strm == -2 && dst->group == -2 && dst->strm == -2) {
    StdStatus s = CopyWhole(src, dst);
    // An edit list made for this destination but still without commands is dropped, whether the
    // copy worked or not; a list that already holds commands stays.
    if (FedSlot* l = FedEditListFind(dst->name); l && !l->list->head) FedEditListFree(dst->name);
    return s;
  }
  if (src->group >= 0 && dst->group >= 0) return Refused("Stream Groups not implemented yet!");
  if (src->strm < 0 || dst->strm < 0)
    return Refused("Source and Destination have different levels of file specification");
  QflCmdTriple s{src->strm, src->first, src->last};
  // Without a frame range the whole stream is meant: a FrmCnt of 300 gives frames 0 to 299.
  if (s.first == -2) {
    s.first = 0;
    s.last = src->file->file->FrmCnt - 1;
  }
  QflCmdTriple d{dst->strm, dst->first, dst->last};
  // The destination range takes the source's length and starts at 0: source frames 10 to 19 go to
  // 0 to 9. It must follow the source default above, whose result it uses.
  if (d.first == -2) {
    d.first = 0;
    d.last = s.last - s.first;
  }
  StdStatus st = QflCmdAdd(dst->list, cmd, src->file, &s, &d);
  // This status is a warning: the command is in the list, so the user is told and the copy counts
  // as done.
  if (st == QflWarnCmdInvalid) {
    FedError("Command added: results may be invalid\n\t\t(eg. 1st frame non-reference)");
    return 0;
  }
  if (st != 0) {
    FedError("Can't add editing commands to list");
    return st;
  }
  return 0;
}

namespace {

// Callers without a library status pass 0, which becomes FedErrCommand, so the result is non-zero
// in either case.
StdStatus Fail(const char* msg, StdStatus s) {
  FedError("%s", msg);
  return s != 0 ? s : FedErrCommand;
}

int KindOf(void* header) { return QflMemOf(header)->Kind; }

// Null when no name matches. FedShowSet uses the result unchecked, relying on QflFieldCode having
// accepted the same name first.
const QflField* FieldNamed(const char* name) {
  for (int i = 0; i < QflFieldCount; ++i)
    if (std::strcmp(QflFields[i].name, name) == 0) return &QflFields[i];
  return nullptr;
}

// The value of a field as text, for show.
StdStatus ShowField(void* h, const QflField* fi) {
  if (QflCodeForm(fi->code) == QflFormText) {
    const char* text = nullptr;
    StdStatus s = QflGet(h, fi->code, &text);
    if (s != 0) return s;
    // A size of 0 means the text runs to the end of the header, so its width is the header size
    // less the field's offset. The strnlen below stops at that width, since the text may fill it
    // without a zero.
    int width = fi->size ? fi->size : QflMemOf(h)->Size - QflCodeOffset(fi->code);
    StdPrintf("Field %s = \"%.*s\"\n", fi->name, int(strnlen(text, size_t(width))), text);
    return 0;
  }
  uint32_t v = 0;
  StdStatus s;
  if (QflCodeForm(fi->code) == QflFormLong) {
    int32_t n = 0;
    s = QflGet(h, fi->code, &n);
    v = uint32_t(n);
  } else if (QflCodeForm(fi->code) == QflFormWord) {
    int16_t n = 0;
    s = QflGet(h, fi->code, &n);
    // Going through uint16_t keeps the sign from spreading: a word of FFFFh shows as 0xffff
    // (65535).
    v = uint16_t(n);
  } else {
    uint8_t n = 0;
    s = QflGet(h, fi->code, &n);
    v = n;
  }
  if (s != 0) return s;
  // Long fields show their decimal value signed: FFFFFFFFh prints as 0xffffffff (-1).
  long shown = QflCodeForm(fi->code) == QflFormLong ? long(int32_t(v)) : long(v);
  StdPrintf("Field %s = 0x%lx (%ld)\n", fi->name, static_cast<unsigned long>(v), shown);
  return 0;
}

// A set value that suits the field, or the reason it does not.
const char* ValueProblem(const QflField* fi, const FedValue* v) {
  // The result is a format with one %s, which the caller fills with the field name. A byte takes
  // up to 255 and a word up to 65535; long fields get no range check here.
  int form = QflCodeForm(fi->code);
  if (form == QflFormText) return v->is_number ? "Field %s takes a text value" : nullptr;
  if (!v->is_number) return "Field %s takes a number";
  if ((form == QflFormByte && v->num > 0xFF) || (form == QflFormWord && v->num > 0xFFFF))
    return "Value out of range for field %s";
  return nullptr;
}

// Positions the file on the header to read next.
StdStatus SeekTo(QflOpenFile* f, int kind, int strm, int32_t index) {
  // The meaning of the two numbers depends on the kind: a stream header is found by stream number
  // alone, a frame header by frame number alone, and a sub-stream header by stream and index
  // together.
  if (kind == QflKindFile) return QflSeek(f, 0, 0, QflKindFile, 0);
  if (kind == QflKindStrm) return QflSeek(f, 0, strm, QflKindStrm, 0);
  if (kind == QflKindFrm) return QflSeek(f, 0, index, QflKindFrm, 0);
  return QflSeek(f, strm, index, kind, 0);
}

StdStatus SetField(QflOpenFile* f, void* h, int kind, int strm, int32_t index, const QflField* fi,
                   const FedValue* v) {
  // The update flag goes on before the header changes and off after the flush. A failure in
  // between returns with the flag still on, which leaves the file marked as partly updated.
  StdStatus s = FedSetUpdateFlag(f, true);
  if (s != 0) return Fail("Update Bit stuck off in update file", s);
  // The caller's read moved the file past this header, so without a new seek the write would not
  // land on it.
  if ((s = SeekTo(f, kind, strm, index)) != 0) return Fail("Can't seek to substream header", s);
  s = v->is_number ? QflSet(h, fi->code, v->num) : QflSet(h, fi->code, v->text);
  if (s != 0) return Fail("Can't update field in header", s);
  int32_t n = QflWriteHdr(f, strm, h);
  if (n < 0) return Fail("Can't write requested header", StdStatus(n));
  // Flushed before the flag is cleared, so that the file does not claim to be complete while the
  // header is still waiting to be written.
  if ((s = QflSet(f, 3, 0)) != 0) return Fail("Can't flush data to disk", s);
  if ((s = FedSetUpdateFlag(f, false)) != 0) return Fail("Update Bit stuck on in update file", s);
  return 0;
}

}  // namespace

StdStatus FedShowSet(QflOpenFile* f, int group, int strm, int32_t first, int32_t last, bool frames, bool show,
                     const char* field, const FedValue* value) {
  if (group >= 0) return Refused("Stream Groups not implemented yet!");
  bool range = first >= 0 && last >= 0;
  // A range with `frames` selects frame headers. A range without it starts from the stream header,
  // whose type then leads to the sub-stream headers. Without a range a single header is handled:
  // the file's when no stream is given, else the stream's.
  int kind = range ? (frames ? QflKindFrm : QflKindStrm) : strm == -2 ? QflKindFile : QflKindStrm;
  // The holders free both headers on each of the many returns below.
  QvtHdr file, h;
  if (!file.Alloc(QflKindFile)) return Fail("Can't allocate file header", file.status);
  StdStatus s;
  if ((s = QflSeek(f, 0, 0, QflKindFile, 0)) != 0) return Fail("Can't seek to file header", s);
  int32_t n = QflReadHdr(f, 0, file.p);
  if (n < 0) return Fail("Can't read file header", StdStatus(n));
  int16_t strm_cnt = 0;
  // The allocation of the requested header takes the stream count, which is why the file header is
  // read first.
  if ((s = QflGet(file.p, QflFileStrmCnt, &strm_cnt)) != 0) return Fail("Can't get stream count from header", s);
  if (!h.Alloc(kind, strm_cnt)) return Fail("Can't allocate requested header", h.status);
  int32_t index = kind == QflKindFrm ? first : 0;
  if ((s = SeekTo(f, kind, strm, index)) != 0) return Fail("Can't seek to requested header", s);
  // Frames and sub-stream headers count from here.
  int64_t at = kind == QflKindFrm ? first : 0;
  if (range && !frames) {
    if ((n = QflReadHdr(f, 0, h.p)) < 0) return Fail("Can't read stream header", StdStatus(n));
    int16_t type = 0;
    if ((s = QflGet(h.p, QflStrmType, &type)) != 0) return Fail("Can't get stream type", s);
    // Freed explicitly so that a failure is reported; Alloc would free the old header too, but
    // ignores the result.
    if (!h.Free()) return Fail("Can't free stream header", QflErrMemHdr);
    if (!h.Alloc(type)) return Fail("Can't reallocate header", h.status);
    // The stream's type is also the kind of its sub-stream headers, and from here on seeks and
    // field checks use it.
    kind = type;
    if ((s = SeekTo(f, kind, strm, 0)) != 0) return Fail("Can't seek to substream header", s);
    // The walk to the sub-stream header that holds the first frame.
    for (;;) {
      if ((n = QflReadHdr(f, strm, h.p)) < 0) return Fail("Can't read header", StdStatus(n));
      int32_t count = 0;
      if ((s = QflGet(h.p, QflAudFrmCnt, &count)) != 0) return Fail("Can't get frame count", s);
      // With 10 frames per header and first = 25, the walk passes headers 0 and 1 and stops at
      // index 2 with `at` 20, as 20 + 10 is above 25. If no header holds the frame, the loop ends
      // through a failed call.
      if (at + count > first) break;
      at += count;
      ++index;
    }
  }
  const QflField* fi = nullptr;
  if (field) {
    if (QflFieldCode(field) < 0) return Fail((std::string("Field ") + field + " does not exist\n").c_str(), 0);
    fi = FieldNamed(field);
    // h has its final kind by now, so with a range and no `frames` a field of the stream header
    // itself is refused.
    if (fi->kind != KindOf(h.p))
      return Fail((std::string("Field ") + field + " is not a field of this header").c_str(), 0);
  }
  if (!show && !fi) return Fail("Can't set whole header @ one time\n", 0);
  if (!show) {
    // Checked before the loop, so an unsuitable value leaves the file untouched.
    if (const char* problem = ValueProblem(fi, value)) {
      FedError(problem, field);
      return FedErrCommand;
    }
  }
  do {
    // The seek is repeated each round because the walk above and SetField both leave the file at
    // another position. A first sub-stream header found by the walk is read again here.
    if ((s = SeekTo(f, kind, strm, index)) != 0) return Fail("Can't seek to requested header", s);
    if ((n = QflReadHdr(f, strm, h.p)) < 0) return Fail("Can't read requested header", StdStatus(n));
    if (QflIsSubKind(kind)) {
      int32_t count = 0;
      if ((s = QflGet(h.p, QflAudFrmCnt, &count)) != 0) return Fail("Can't get frame count", s);
      // A header without frames still advances by 1, so that `at` grows in each round and the loop
      // can end.
      at += count > 0 ? count : 1;
    } else {
      ++at;
    }
    if (show && !fi) {
      if ((s = QflPrintHdr(stdout, h.p)) != 0) return Fail("Can't print requested header", s);
    } else if (show) {
      if ((s = ShowField(h.p, fi)) != 0) return Fail("Can't field value", s);
    } else if ((s = SetField(f, h.p, kind, strm, index, fi, value)) != 0) {
      // Headers already written in earlier rounds keep their new value.
      return s;
    }
    // `at` now names the first frame after the header just handled. Going on from 20 with last =
    // 39, it becomes 30 and then 40, so two headers are handled. Without a range the body runs
    // once.
    ++index;
  } while (range && at <= last);
  return 0;
}

void FedHelp() {
  static const char* const kLines[] = {
      "Command\tArguments\tDescription\n",
      "-----------------------------------\n",
      "copy\tsrc dst\t\tCopy source frames to destination\n",
      "empty\tdst\t\tEmpty (zero length) frames in the destination\n",
      "set\tdst->FieldName\tSet field in header\n",
      "show\tsrc [F]\t\tShow [Frame] header\n",
      "show\tsrc->FieldName\tShow field in header\n",
      "write\tfile\t\tWrite destination file\n",
      "write\tfile start end\tWrite partial destination file\n",
      "quit[!]\t\t\tQuit [override] pelmor\n",
      "^Z\t\t\tQuit Override pelmor\n",
      "help\t\t\tThis help message\n",
      "?\t\t\tThis help message\n",
      "\n",
      "Src/Dst Format\t\t\tDescription\n",
      "-------------------------------------------\n",
      "[path\\]filename[.ext]\t\tThe whole file\n",
      "[path\\]filename[.ext] (S #)\tStream number #\n",
      "[path\\]filename[.ext] (S ?, #)\tFrame number # from stream ?\n",
      "[path\\]filename[.ext] (S ?, #-#) Frames # through # from stream ?\n",
  };
  for (const char* l : kLines) StdPrintf("%s", l);
}

namespace {

int OpenSource(FedSpec* spec) {
  StdStatus s = FedOpenSource(spec->name, &spec->file);
  // The lock depends on the file pointer and not on the status, so it is also taken when a file
  // comes back with a non-zero status.
  if (spec->file) FedLock(spec->name);
  return s;
}

int DestList(FedSpec* spec) { return FedEditListNew(spec->name, &spec->list); }

void DropEmptyList(FedSpec* spec) {
  if (FedSlot* l = FedEditListFind(spec->name); l && !l->list->head) FedEditListFree(spec->name);
}

int Copy(FedSpec* src, FedSpec* dst) { return FedCopy(QflCmdCopy, src, dst); }

int Empty(FedSpec* dst) {
  QflCmdTriple d{dst->strm, dst->first, dst->last};
  // Emptying has no source file, so the destination triple fills the source's place as well.
  StdStatus s = QflCmdAdd(dst->list, QflCmdEmpty, nullptr, &d, &d);
  if (s == QflWarnCmdInvalid) {
    FedError("Command added: %s\n\t\t%s", "results may be invalid", "(eg. 1st frame non-reference");
    return 0;
  }
  if (s != 0) {
    FedError("Can't add editing command to list");
    return s;
  }
  return 0;
}

int Write(const char* name, bool whole, int32_t first, int32_t last) {
  FedSlot* l = FedEditListFind(name);
  if (!l) {
    FedError("File not defined");
    return FedErrCommand;
  }
  // A whole write covers frame 0 to the list's last frame and replaces the range passed in.
  if (whole) {
    first = 0;
    last = l->list->last;
  }
  if (OpenSourceNamed(name)) {
    // The edit list goes with the refusal, so its commands have to be entered again under another
    // name.
    FedEditListFree(name);
    return Refused("Source and destination are the same file");
  }
  // The count includes both ends (10 to 19 is 10 frames) and is worked out in 64 bits to avoid
  // overflow.
  StdPrintf("%s %ld to %ld (for %ld frames)\n%s", "Writing dest file frame", long(first), long(last),
            long(int64_t(last) - first + 1), "Please Wait ...\n");
  std::fflush(stdout);
  StdStatus s = QflCmdListExec(name, l->list, first, last);
  // On a terminal this steps off a progress line, which ends without a line feed.
  if (g_fed.terminal_out) StdPrintf("\n");
  // The list is freed after a failed write too; the status was saved first.
  FedEditListFree(name);
  if (s == 0) return 0;
  // The mask clears bits 13 and 14, so 861Ah, A61Ah, C61Ah and E61Ah all count as the missing
  // stream case.
  FedError("%s", (uint16_t(s) & ~0x6000) == 0x861A ? "Can't write file - missing stream(s)" : "Can't write file");
  return s;
}

int ShowSet(FedSpec* spec, bool frames, bool show, const char* field, const FedValue* value) {
  return FedShowSet(spec->file, spec->group, spec->strm, spec->first, spec->last, frames, show, field, value);
}

int Shell(const char* text) {
  std::string line = text;
  // A blank command line runs the interpreter itself, which gives the user a prompt.
  if (line.find_first_not_of(" \t") == std::string::npos) line = "command";
  std::fflush(stdout);
  std::fflush(stderr);
  // A negative result alone is an error here, whereas CopyWhole takes any non-zero result as a
  // failure.
  if (DosSystem(line) < 0) {
    FedError("Can't start the command interpreter");
    return FedErrCommand;
  }
  return 0;
}

}  // namespace

// The entries are matched by position, so their order must follow the members of FedActions.
// OpenSource, DestList and Empty share one signature, and swapping them would still compile.
const FedActions FedEditorActions = {OpenSource, DestList, DropEmptyList, Copy, Empty, Write, ShowSet,
                                     Shell,      FedAllWritten, FedHelp};
