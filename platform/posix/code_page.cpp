/*
 * Returns text byte for byte in both directions, even invalid UTF-8.
 */
#include "platform/code_page.h"

std::string AnsiToUtf8(const std::string& text)
{
    return text;
}

std::string Utf8ToAnsi(const std::string& text)
{
    return text;
}
