/*
 * Turns a key expression into a short postfix program and runs it on a record's bytes to get the
 * index key. NdxCompile drives a recursive-descent parser that appends steps as it reads, then
 * decides from those steps whether the key is text or a number. NdxEvalNumber replays the steps on
 * a small stack, while NdxEvalText copies one field and needs no steps. Both evaluators look
 * fields up by index, so they need the same field list the expression was compiled against.
 */
#include "platform/dbf/ndx_expr.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace {

struct Parser {
  const char* p;
  const std::vector<DbfField>& fields;
  std::vector<NdxExprStep> steps;
  int fields_used = 0;
  int last_field = -1;
  bool ok = true;

  void Blanks() {
    while (*p == ' ' || *p == '\t') ++p;
  }

  void Factor() {
    Blanks();
    if (isdigit(static_cast<unsigned char>(*p)) || *p == '.') {
      const char* start = p;
      bool point = false;
      // A second point ends the number: "1.2.3" gives 1.2, and NdxCompile then fails because ".3"
      // is left over.
      while (isdigit(static_cast<unsigned char>(*p)) || (*p == '.' && !point)) {
        if (*p == '.') point = true;
        ++p;
      }
      std::string digits(start, p);
      if (digits == ".") {
        ok = false;
        return;
      }
      steps.push_back({NdxExprStep::kConst, 0, strtod(digits.c_str(), nullptr)});
      return;
    }
    if (isalpha(static_cast<unsigned char>(*p))) {
      // Zero-filled, so a name of up to ten characters keeps a NUL for the comparison below.
      char name[11] = {};
      int n = 0;
      while (isalnum(static_cast<unsigned char>(*p)) || *p == '_') {
        if (n >= 10) {
          ok = false;
          return;
        }
        name[n++] = char(toupper(static_cast<unsigned char>(*p)));
        ++p;
      }
      for (size_t i = 0; i < fields.size(); ++i) {
        if (strncmp(fields[i].desc.name, name, sizeof name) == 0) {
          steps.push_back({NdxExprStep::kField, int(i), 0});
          ++fields_used;
          last_field = int(i);
          return;
        }
      }
      ok = false;
      return;
    }
    ok = false;
  }

  void Term() {
    Factor();
    for (;;) {
      Blanks();
      if (!ok || *p != '*') return;
      ++p;
      Factor();
      // Pushed even if Factor failed; `ok` is false by then and NdxCompile rejects the whole
      // program.
      steps.push_back({NdxExprStep::kMul, 0, 0});
    }
  }

  void Expression() {
    Term();
    for (;;) {
      Blanks();
      if (!ok || *p != '+') return;
      ++p;
      Term();
      // Operands come before their operator: "A+B*2" becomes A, B, 2, kMul, kAdd.
      steps.push_back({NdxExprStep::kAdd, 0, 0});
    }
  }
};

bool NumericType(char t) { return t == 'N' || t == 'F'; }

}  // namespace

int NdxCompile(const char* text, const std::vector<DbfField>& fields, NdxExpr* out) {
  if (!text) return kDbfErrExpr;
  Parser ps{text, fields, {}};
  ps.Expression();
  ps.Blanks();
  if (!ps.ok || *ps.p != '\0' || ps.steps.empty()) return kDbfErrExpr;
  *out = NdxExpr{};
  // A lone character or date field is copied without steps; a lone numeric field falls through and
  // becomes a one-step program.
  if (ps.steps.size() == 1 && ps.fields_used == 1) {
    const DbfFieldDesc& d = fields[size_t(ps.last_field)].desc;
    if (d.type == 'C' || d.type == 'D') {
      out->character = true;
      out->key_length = d.width;
      out->char_field = ps.last_field;
      return d.width <= 100 ? 0 : kDbfErrExpr;
    }
  }
  for (const NdxExprStep& s : ps.steps)
    if (s.kind == NdxExprStep::kField && !NumericType(fields[size_t(s.field)].desc.type)) return kDbfErrExpr;
  out->key_length = 8;
  out->steps = std::move(ps.steps);
  return 0;
}

double NdxEvalNumber(const NdxExpr& e, const std::vector<DbfField>& fields, const uint8_t* record) {
  // The grammar has no parentheses, so at most three values wait at once, as A, B and C do in
  // "A+B*C" before the multiplication.
  double stack[64];
  int top = 0;
  for (const NdxExprStep& s : e.steps) {
    switch (s.kind) {
      case NdxExprStep::kField: {
        const DbfField& f = fields[size_t(s.field)];
        if (top < 64) stack[top++] = DbfParseNumber(record + f.offset, f.desc.width);
        break;
      }
      case NdxExprStep::kConst:
        if (top < 64) stack[top++] = s.value;
        break;
      case NdxExprStep::kAdd:
        if (top >= 2) {
          stack[top - 2] += stack[top - 1];
          --top;
        }
        break;
      case NdxExprStep::kMul:
        if (top >= 2) {
          stack[top - 2] *= stack[top - 1];
          --top;
        }
        break;
    }
  }
  return top > 0 ? stack[0] : 0.0;
}

void NdxEvalText(const NdxExpr& e, const std::vector<DbfField>& fields, const uint8_t* record, std::string* text) {
  const DbfField& f = fields[size_t(e.char_field)];
  text->assign(reinterpret_cast<const char*>(record + f.offset), f.desc.width);
}
