// The JSON string literals galdric's tools write for other programs.
#pragma once

#include <string>

// Encodes bytes as a JSON string literal, each byte as the character of
// the same number.
std::string JsonString(const std::string& bytes);
