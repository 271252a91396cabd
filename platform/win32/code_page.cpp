#include "platform/code_page.h"

#include <windows.h>

#include <climits>

namespace {

std::string Convert(const std::string& text, UINT from, UINT to)
{
    // Lengths are passed, so a NUL in the text is converted like any other
    // character; a text of 1 GB or more is left as it is.
    const int size = text.size() < INT_MAX / 2 ? static_cast<int>(text.size()) : 0;
    const int units = size > 0 ? MultiByteToWideChar(from, 0, text.data(), size, nullptr, 0) : 0;
    if (units <= 0) {
        return text;
    }
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(from, 0, text.data(), size, &wide[0], units);
    const int bytes = WideCharToMultiByte(to, 0, wide.data(), units, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) {
        return text;
    }
    std::string converted(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(to, 0, wide.data(), units, &converted[0], bytes, nullptr, nullptr);
    return converted;
}

} // namespace

std::string AnsiToUtf8(const std::string& text)
{
    return Convert(text, CP_ACP, CP_UTF8);
}

std::string Utf8ToAnsi(const std::string& text)
{
    return Convert(text, CP_UTF8, CP_ACP);
}
