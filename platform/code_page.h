// The shell hands its texts over, and shows its message boxes, in the ANSI
// code page of its process; a file that declares Unicode holds UTF-8 or
// UTF-16. These convert between the two for such a file. On Windows they
// go through UTF-16 with the system's own tables: a character that the code
// page lacks is shown as the system's default character, and bytes that
// are not UTF-8 become U+FFFD. The native build takes its texts as UTF-8
// already, so both return the text unchanged.
#pragma once

#include <string>

std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const std::string& text);
