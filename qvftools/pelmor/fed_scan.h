// What the scanner tells the parser and the error printer beyond the
// tokens: the last token read, the line number and the line read so far.
#pragma once

int FedLastToken();
int FedLineNumber();
// The line buffer (not ended by a zero; it may hold any byte) and its length.
const char* FedLineText(int* len);
