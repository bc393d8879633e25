#pragma once
// Reading a whole file for --decode, with the classic file layer's messages
// ("File not found", "File access denied", ...).

#include <string>

// Throws EInOutError.
std::string readFileBytes(const std::string& path);
