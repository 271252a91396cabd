// The shell hands its texts over, and shows its message boxes, in the ANSI
// code page of its process; a file that declares Unicode holds UTF-8 or
// UTF-16. These convert between the two, with the system's own tables:
// on Windows through UTF-16 (MultiByteToWideChar, WideCharToMultiByte),
// natively through glibc's iconv, for the code page that galdric
// --code-page sets (without one the native texts are UTF-8 already, and
// both directions leave a text as it is).
//
// In a double-byte code page (932, 936, 949, 950) the second byte of a
// character can be "@", "\", "[", "]", "^", "_", "|" and more, so no byte
// of such a text may be read on its own: the commands read such texts as
// UTF-8, where no byte of a character beyond ASCII is an ASCII one.
#pragma once

#include <string>

// A character the code page lacks is shown as the system's default
// character, and bytes that are not UTF-8 become U+FFFD: for what a box
// shows, never for what a file gets.
std::string AnsiToUtf8(const std::string& text);
std::string Utf8ToAnsi(const std::string& text);

// Whether the code page has characters of two bytes.
bool AnsiIsDoubleByte();

// Exact conversions, for what is matched and written: false when the text
// is not valid in its encoding (such as a lead byte without its second
// byte), or when a character has no form in the code page.
bool AnsiToUtf8Exact(const std::string& text, std::string& utf8);
bool Utf8ToAnsiExact(const std::string& utf8, std::string& text);

// The number of the code page, for a message that names it.
unsigned AnsiCodePage();
