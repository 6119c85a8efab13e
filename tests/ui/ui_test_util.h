// Helpers of the toolkit tests: host files on drive C: of a test machine.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class TestMachine;

// Writes `bytes` to the host file behind drive C: path "C:\<name>" (name
// may hold one directory level, e.g. "NK\\NKC.ATT").
void PutCFile(const TestMachine& m, const std::string& name, const std::string& bytes);
std::string Bytes(const std::vector<uint8_t>& v);
