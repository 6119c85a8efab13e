// The toolkit's last-error word: every toolkit and menu-system call that
// fails sets it; nothing clears it, so it holds the last code set.
#pragma once
#include <cstdint>

// Codes of the toolkit and the menu system (TkErrorCode).
constexpr uint16_t kTkErrSwapNotOpen = 0x101;
constexpr uint16_t kTkErrSaveTableFull = 0x102;
constexpr uint16_t kTkErrSaveWrongKind = 0x103;
constexpr uint16_t kTkErrSwapGrow = 0x104;
constexpr uint16_t kTkErrSwapIo = 0x105;
constexpr uint16_t kTkErrSaveNoMemory = 0x106;
constexpr uint16_t kTkErrSaveEms = 0x107;
constexpr uint16_t kTkErrNoEmsDriver = 0x108;
constexpr uint16_t kTkErrEmsTooFewPages = 0x109;
constexpr uint16_t kTkErrNoPointer = 0x204;
constexpr uint16_t kTkErrNoView = 0x211;
constexpr uint16_t kTkErrPopupFirst = 0x212;
constexpr uint16_t kTkErrIconOpen = 0x301;
constexpr uint16_t kTkErrIconMagic = 0x302;
constexpr uint16_t kTkErrIconMemory = 0x303;
constexpr uint16_t kTkErrIconSlots = 0x304;
constexpr uint16_t kTkErrTooManyPanels = 0x601;
constexpr uint16_t kTkErrNoMemory = 0x701;
constexpr uint16_t kTkErrSchemeValue = 0x702;
constexpr uint16_t kTkErrBadCount = 0x703;
constexpr uint16_t kTkErrSchemeFile = 0x704;

uint16_t TkGetLastError();
// Stores `code` and returns it.
uint16_t TkSetLastError(uint16_t code);
