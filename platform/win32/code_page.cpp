// The shell's ANSI code page to and from UTF-8 on Windows.
#include "platform/code_page.h"

#include <windows.h>

#include <climits>

namespace {

// flags for the two calls; false when the system refuses the text or,
// with exact, when a character has no form in the target.
bool Convert(const std::string& text, UINT from, UINT to, bool exact, std::string& converted)
{
    converted.clear();
    if (text.empty()) {
        return true;
    }
    // Lengths are passed, so a NUL in the text is converted like any other
    // character; a text of 1 GB or more is refused.
    if (text.size() >= INT_MAX / 2) {
        return false;
    }
    const int size = static_cast<int>(text.size());
    const DWORD toWide = exact ? MB_ERR_INVALID_CHARS : 0;
    const int units = MultiByteToWideChar(from, toWide, text.data(), size, nullptr, 0);
    if (units <= 0) {
        return false;
    }
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(from, toWide, text.data(), size, &wide[0], units);
    // UTF-8 takes neither flag nor a default character.
    const bool toUtf8 = to == CP_UTF8;
    const DWORD fromWide = toUtf8 ? (exact ? WC_ERR_INVALID_CHARS : 0) : (exact ? WC_NO_BEST_FIT_CHARS : 0);
    BOOL usedDefault = FALSE;
    BOOL* defaultUsed = toUtf8 || !exact ? nullptr : &usedDefault;
    const int bytes = WideCharToMultiByte(to, fromWide, wide.data(), units, nullptr, 0, nullptr, defaultUsed);
    if (bytes <= 0 || usedDefault) {
        return false;
    }
    converted.assign(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(to, fromWide, wide.data(), units, &converted[0], bytes, nullptr, nullptr);
    return true;
}

std::string Shown(const std::string& text, UINT from, UINT to)
{
    std::string converted;
    return Convert(text, from, to, false, converted) ? converted : text;
}

} // namespace

std::string AnsiToUtf8(const std::string& text)
{
    return Shown(text, CP_ACP, CP_UTF8);
}

std::string Utf8ToAnsi(const std::string& text)
{
    return Shown(text, CP_UTF8, CP_ACP);
}

bool AnsiIsDoubleByte()
{
    CPINFO info;
    return GetCPInfo(CP_ACP, &info) && info.MaxCharSize == 2;
}

bool AnsiToUtf8Exact(const std::string& text, std::string& utf8)
{
    return Convert(text, CP_ACP, CP_UTF8, true, utf8);
}

bool Utf8ToAnsiExact(const std::string& utf8, std::string& text)
{
    return Convert(utf8, CP_UTF8, CP_ACP, true, text);
}

unsigned AnsiCodePage()
{
    return GetACP();
}
