// The serial ports: 8250 UARTs at the ports and lines of [serial] and the
// devices on their other end.
//
//   [serial]
//   com1 = 3F8h, 4        ; base port, IRQ (these are the defaults)
//   com2 = 2F8h, 3
//
// Each UART has the 8250's registers (base + 0-7): receive buffer and
// transmit holding register (divisor latch low with DLAB), interrupt enable
// (divisor latch high with DLAB), interrupt identification, line control,
// modem control, line status (data ready, overrun, transmit holding empty,
// transmitter empty), modem status, scratch. A byte takes (1 start + data
// + parity + stop bits) x divisor x 16 / 1843200 s of machine time on the
// line, both ways. Interrupts (received data, transmit holding empty, line
// status, modem status, by the interrupt enable register, in the 8250's
// priority) reach the IRQ line while modem control OUT2 is set.
//
// Every byte sent and received is a line of state/comN.log with its
// machine time: "sent 48h 'H'", "received 06h". The device on a port is
// the time-code device when [timecode] puts it there; otherwise nothing
// answers (modem status shows no device).
#pragma once
#include <cstdint>
#include <string>

#include "platform/machine/ini.h"

void SerialRegister();

// The settings of the time-code device (the shared-state preparer copies
// them into the system header's device fields):
//   [timecode]
//   enabled = no          ; yes: the device hangs on `port`
//   port = com1           ; com1 or com2
//   char1 = N             ; the two control-device characters
//   char2 = 0
//   start = 01:00:00:00   ; start time code
//   user_bits = 00000000  ; 8 hexadecimal digits
struct TimecodeConfig {
  bool enabled = false;
  int com = 0;            // 0 COM1, 1 COM2
  uint16_t port = 0x3F8;  // the UART's base port
  char char1 = 'N', char2 = '0';
  uint32_t start_bcd = 0x01000000;  // hh mm ss ff, packed BCD
  uint32_t user_bits = 0;
};
// The base port of COM1 (0) or COM2 (1) by [serial].
uint16_t SerialPortBase(const IniFile& ini, int com);
bool TimecodeReadConfig(const IniFile& ini, TimecodeConfig* out, std::string* error);
bool SerialSettingsCheck(const IniFile& ini, std::string* error);

// For the DOS devices COM1, COM2 and AUX (com 0 or 1), through the UART's
// registers: writes wait for the transmitter (at most a second of machine
// time a byte) and fail with false when it never empties; reads wait at
// most a second of machine time for the first byte, then take what has
// arrived.
bool SerialWrite(int com, const void* buf, uint16_t count, uint16_t* done);
void SerialRead(int com, void* buf, uint16_t count, uint16_t* done);

// Between the UART and a device model (uart.cpp, timecode.cpp).
struct SerialDevice {
  const char* name;
  void (*attach)(int com);               // a program attached (rebuild state)
  void (*receive)(int com, uint8_t b);   // a byte arrived from the UART
};
// The device answers: bytes go on the line towards the UART, one character
// time each, after what is already on its way.
void SerialDeviceSend(int com, const uint8_t* bytes, int n);
const SerialDevice* TimecodeDevice();
