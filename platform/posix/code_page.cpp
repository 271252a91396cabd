// glibc's iconv holds the tables of the Windows code pages under the names
// "CP" and the number; with the code page the stand-in shell gives
// (GetACP), the native build reads the shell's texts as Windows does.
#include "platform/code_page.h"

#include "platform/windows_api.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace {

std::string IconvName(unsigned codePage)
{
    return codePage == CP_UTF8 ? "UTF-8" : "CP" + std::to_string(codePage);
}

// False when iconv refuses the text: a byte sequence that is not a
// character of from, one cut short at the end, or a character that to
// lacks.
bool Convert(const std::string& text, const std::string& from, const std::string& to, std::string& converted)
{
    converted.clear();
    if (from == to) {
        converted = text;
        return true;
    }
    const iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    // No character of these encodings grows beyond four bytes from one.
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* put = &out[0];
    std::size_t outLeft = out.size();
    const std::size_t done = iconv(cd, &in, &inLeft, &put, &outLeft);
    const bool whole = done != static_cast<std::size_t>(-1) && inLeft == 0 &&
                       iconv(cd, nullptr, nullptr, &put, &outLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (!whole) {
        return false;
    }
    out.resize(out.size() - outLeft);
    converted = std::move(out);
    return true;
}

std::string Shown(const std::string& text, const std::string& from, const std::string& to)
{
    std::string converted;
    return Convert(text, from, to, converted) ? converted : text;
}

} // namespace

std::string AnsiToUtf8(const std::string& text)
{
    return Shown(text, IconvName(GetACP()), "UTF-8");
}

std::string Utf8ToAnsi(const std::string& text)
{
    return Shown(text, "UTF-8", IconvName(GetACP()));
}

bool AnsiIsDoubleByte()
{
    const unsigned codePage = GetACP();
    if (codePage == CP_UTF8) {
        return false;
    }
    // Asked several times a bang: the answer for the last code page asked
    // about, as the code page's number and the answer in its lowest bit.
    static std::atomic<unsigned long> known{0};
    const unsigned long last = known.load(std::memory_order_relaxed);
    if (last >> 1 == codePage) {
        return (last & 1) != 0;
    }
    // A lead byte alone is a character cut short, which iconv tells apart
    // from a byte that is no character at all.
    const iconv_t cd = iconv_open("UTF-8", IconvName(codePage).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return false;
    }
    bool leadByte = false;
    for (unsigned byte = 0x80; byte <= 0xFF && !leadByte; ++byte) {
        char one = static_cast<char>(byte);
        char* in = &one;
        std::size_t inLeft = 1;
        char out[8];
        char* put = out;
        std::size_t outLeft = sizeof out;
        leadByte = iconv(cd, &in, &inLeft, &put, &outLeft) == static_cast<std::size_t>(-1) && errno == EINVAL;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    known.store(static_cast<unsigned long>(codePage) << 1 | (leadByte ? 1 : 0), std::memory_order_relaxed);
    return leadByte;
}

bool AnsiToUtf8Exact(const std::string& text, std::string& utf8)
{
    return Convert(text, IconvName(GetACP()), "UTF-8", utf8);
}

bool Utf8ToAnsiExact(const std::string& utf8, std::string& text)
{
    return Convert(utf8, "UTF-8", IconvName(GetACP()), text);
}

unsigned AnsiCodePage()
{
    return GetACP();
}
