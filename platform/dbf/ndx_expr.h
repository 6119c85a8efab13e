// Index key expressions: what an .NDX file's key is made of.
//
//   expression := term { "+" term }
//   term       := factor { "*" factor }
//   factor     := field name | decimal constant
//
// An expression that is one character (or date) field gives character keys
// of the field's width; any other expression must be made of numeric
// fields and constants only and gives double keys. Blanks between tokens
// are allowed; field names are matched whatever their case.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dbf/dbf_format.h"

struct NdxExprStep {
  enum Kind : uint8_t { kField, kConst, kAdd, kMul } kind;
  int field = 0;     // kField: index into the table's fields
  double value = 0;  // kConst
};

struct NdxExpr {
  bool character = false;          // character key (one field) or double key
  int key_length = 0;              // character: the field width; numeric: 8
  std::vector<NdxExprStep> steps;  // postfix program (numeric keys)
  int char_field = -1;             // character keys: the field
};

// Compiles `text` against a table's fields: 0 or kDbfErrExpr.
int NdxCompile(const char* text, const std::vector<DbfField>& fields, NdxExpr* out);
// The key of a record (the record's bytes, deleted flag first): for a
// character key `key_length` bytes to `text`; for a numeric one the value.
double NdxEvalNumber(const NdxExpr& e, const std::vector<DbfField>& fields, const uint8_t* record);
void NdxEvalText(const NdxExpr& e, const std::vector<DbfField>& fields, const uint8_t* record, std::string* text);
