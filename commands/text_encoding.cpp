// The encodings a file declares by its mark: telling them, decoding and encoding lines.
#include "commands/text_encoding.h"

#include "platform/code_page.h"
#include "regexp/regexp.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// No mark contains a zero byte, so MarkOf can return these arrays as C strings. The arrays also
// carry a closing NUL, which is why EncodingOf passes the lengths 3 and 2 itself.
constexpr char UTF8_MARK[] = "\xEF\xBB\xBF";
constexpr char UTF16LE_MARK[] = "\xFF\xFE";
constexpr char UTF16BE_MARK[] = "\xFE\xFF";

bool StartsWith(const char* head, std::size_t size, const char* mark, std::size_t markSize)
{
    // The length is compared first, so a head shorter than the mark is never read past its end; an
    // empty head matches no mark.
    return size >= markSize && std::string(head, markSize) == std::string(mark, markSize);
}

unsigned Unit(const char* at, bool bigEndian)
{
    // Without the cast a byte from 0x80 up would be negative where char is signed, and its sign
    // bits would spoil the unit. The bytes 3D D8 give D83D when read little-endian.
    const auto first = static_cast<unsigned char>(at[0]);
    const auto second = static_cast<unsigned char>(at[1]);
    return bigEndian ? (first << 8 | second) : (second << 8 | first);
}

// Writes the code unit at out; returns where it ends.
char* PutUnit(unsigned unit, bool bigEndian, char* out)
{
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    *out++ = bigEndian ? high : low;
    *out++ = bigEndian ? low : high;
    return out;
}

// The top bit of each of eight bytes. A word with none of them set is eight ASCII bytes, and since
// the mask is the same in every byte, the machine's byte order does not matter.
constexpr std::uint64_t ASCII_HIGH_BITS = 0x8080808080808080ull;

// Writes the code point's UTF-8 at out; returns where it ends.
char* PutUtf8(std::uint32_t code, char* out)
{
    // The lead byte takes the bits above the six-bit groups: 20AC becomes E2 82 AC. A surrogate
    // would be written as three bytes without complaint, so the caller must rule it out first, as
    // DecodeUtf16Into does.
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | code >> 6);
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | code >> 12);
        *out++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | code >> 18);
        *out++ = static_cast<char>(0x80 | (code >> 12 & 0x3F));
        *out++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// Copies the ASCII code units at the start of data (of each the high byte
// is 0 and the low one below 0x80) to out as bytes, a group at a time:
// most text of a theme is ASCII. Returns how many units it copied.
std::size_t CopyAsciiUnits(const char* data, std::size_t size, bool bigEndian, char* out)
{
    std::size_t units = 0;
#if defined(__SSE2__)
    // Covers the whole high byte and the top bit of the low one; a unit is ASCII exactly when none
    // of these bits is set.
    const __m128i nonAscii = _mm_set1_epi16(static_cast<short>(0xFF80));
    for (; size - 2 * units >= 16; units += 8) {
        __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 2 * units));
        if (bigEndian) {
            // Swaps the two bytes of each unit, so that the mask and the packing below see the low
            // byte where the processor expects it.
            group = _mm_or_si128(_mm_slli_epi16(group, 8), _mm_srli_epi16(group, 8));
        }
        const __m128i outside = _mm_and_si128(group, nonAscii);
        // All sixteen bytes must have compared equal to zero. Otherwise the whole group is left to
        // the loop below, which may still take its first four units.
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(outside, _mm_setzero_si128())) != 0xFFFF) {
            break;
        }
        // The packing saturates, but values below 0x80 pass unchanged. Only the lower eight bytes
        // are stored, one for each unit, so out is not written past what was copied.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + units), _mm_packus_epi16(group, group));
    }
#endif
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    // The offset of the high byte within a unit; 1 - high is that of the low byte, so the same
    // index arithmetic serves both byte orders.
    const std::size_t high = bigEndian ? 0 : 1;
    for (; size - 2 * units >= 8; units += 4) {
        const unsigned char* group = bytes + 2 * units;
        const unsigned highs = group[high] | group[high + 2] | group[high + 4] | group[high + 6];
        const unsigned lows = group[1 - high] | group[3 - high] | group[5 - high] | group[7 - high];
        if ((highs | (lows & 0x80)) != 0) {
            break;
        }
        for (std::size_t i = 0; i < 4; ++i) {
            out[units + i] = static_cast<char>(group[2 * i + 1 - high]);
        }
    }
    // This can be 0, and ASCII units may still follow: fewer than four at the end, or some in a
    // mixed group. The caller decodes those singly.
    return units;
}

bool IsHighSurrogate(unsigned unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(unsigned unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The code point of the UTF-8 sequence at data[at], moving at past it;
// false for anything but the shortest form of a scalar value (no
// surrogates, nothing above 10FFFF, no sequence cut short).
bool NextCodePoint(const unsigned char* data, std::size_t size, std::size_t& at, std::uint32_t& code)
{
    // Requires at < size. On failure at stays where it was, but code may already have been
    // changed.
    const unsigned lead = data[at];
    std::size_t length;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead < 0x80) {
        code = lead;
        ++at;
        return true;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        // C0 and C1 are left out because they could only begin a longer form of an ASCII
        // character; like a stray continuation byte, they end in the refusal below.
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
        // E0 A0 80 is 0800, the first code point that needs three bytes, and ED 9F BF is D7FF, the
        // last before the surrogates.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
        // F0 90 80 80 is 10000, the first code point that needs four bytes, and F4 8F BF BF is
        // 10FFFF, the last there is.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return false;
    }
    if (size - at < length) {
        return false;
    }
    // Only the first continuation byte has a narrowed range.
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned next = data[at + i];
        if (next < low || next > high) {
            return false;
        }
        low = 0x80;
        high = 0xBF;
        // For E2 82 AC the code goes from 2 to 82 to 20AC.
        code = code << 6 | (next & 0x3F);
    }
    at += length;
    return true;
}

} // namespace

TextEncoding EncodingOf(const char* head, std::size_t size)
{
    // None of the marks is the beginning of another, so the order of these tests does not matter.
    // A mark cut short, such as EF BB alone, counts as none.
    if (StartsWith(head, size, UTF8_MARK, 3)) {
        return TextEncoding::Utf8;
    }
    if (StartsWith(head, size, UTF16LE_MARK, 2)) {
        return TextEncoding::Utf16Le;
    }
    if (StartsWith(head, size, UTF16BE_MARK, 2)) {
        return TextEncoding::Utf16Be;
    }
    return TextEncoding::Bytes;
}

TextEncoding ReadEncodingOf(const char* head, std::size_t size)
{
    const TextEncoding declared = EncodingOf(head, size);
    // A mark takes precedence over the code page: only a file that declares nothing becomes
    // DoubleByte.
    return declared == TextEncoding::Bytes && AnsiIsDoubleByte() ? TextEncoding::DoubleByte : declared;
}

bool IsDecoded(TextEncoding encoding)
{
    return IsUtf16(encoding) || encoding == TextEncoding::DoubleByte;
}

unsigned PatternFlagsFor(TextEncoding encoding)
{
    return TakesUtf8(encoding) && AnsiIsDoubleByte() ? unsigned{REGEXP_CHARACTERS} : 0u;
}

ShellPattern ShellSearchPattern(const std::string& searchText)
{
    // An empty head has no mark, so the shell's code page alone decides between Bytes and
    // DoubleByte.
    const TextEncoding encoding = ReadEncodingOf("", 0);
    const bool utf8 = TakesUtf8(encoding);
    return ShellPattern{utf8 ? AnsiToUtf8(searchText) : searchText, PatternFlagsFor(encoding), utf8};
}

bool DecodeText(TextEncoding encoding, const char* data, std::size_t size, std::size_t offset, std::string& utf8,
                std::string& refusal)
{
    if (IsUtf16(encoding)) {
        return DecodeUtf16(data, size, encoding == TextEncoding::Utf16Be, offset, utf8, refusal);
    }
    // Decoded into a string of its own, so that utf8 keeps its old content when the conversion
    // fails. The offset serves only the UTF-16 branch.
    std::string decoded;
    if (!AnsiToUtf8Exact(std::string(data, size), decoded)) {
        refusal = "The file holds bytes that are no characters of the code page " + std::to_string(AnsiCodePage()) +
                  " (such as the first byte of a character without its second).";
        return false;
    }
    utf8 += decoded;
    return true;
}

std::size_t WholeLinesOf(TextEncoding encoding, const char* data, std::size_t size)
{
    if (!IsUtf16(encoding)) {
        // Looking at single bytes is enough here, since an LF is below 0x40 and so cannot be the
        // second byte of a character.
        for (std::size_t at = size; at > 0; --at) {
            if (data[at - 1] == '\n') {
                return at;
            }
        }
        return 0;
    }
    const std::size_t low = encoding == TextEncoding::Utf16Be ? 1 : 0;
    // Goes back by whole units, leaving out an odd last byte. A plain byte search would go wrong:
    // the little-endian units 0A00 4100 are the bytes 00 0A 00 41, which hold 0A 00 across two
    // units.
    for (std::size_t at = size & ~std::size_t{1}; at >= 2; at -= 2) {
        if (data[at - 2 + low] == '\n' && data[at - 1 - low] == '\0') {
            return at;
        }
    }
    return 0;
}

std::size_t CharacterCut(TextEncoding encoding, const char* data, std::size_t size)
{
    if (IsUtf16(encoding)) {
        // Before a last code unit that begins a pair.
        const std::size_t whole = size & ~std::size_t{1};
        // The high surrogate is held back so that it can be decoded together with its other half.
        // With 7 bytes, whole is 6, and the cut falls at 4 if the unit there begins a pair.
        return whole >= 2 && IsHighSurrogate(Unit(data + whole - 2, encoding == TextEncoding::Utf16Be)) ? whole - 2
                                                                                                          : whole;
    }
    // After the last byte below 0x40: in these code pages no such byte is
    // the second of a character, so it ends one.
    for (std::size_t at = size; at > 0; --at) {
        // A byte from 0x40 up could be either half of a character, so the cut may fall earlier
        // than necessary: 41 20 81 5C is cut at 2, after the 20.
        if (static_cast<unsigned char>(data[at - 1]) < 0x40) {
            return at;
        }
    }
    return 0;
}

std::string MarkOf(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8: return UTF8_MARK;
    case TextEncoding::Utf16Le: return UTF16LE_MARK;
    case TextEncoding::Utf16Be: return UTF16BE_MARK;
    case TextEncoding::Bytes:
    case TextEncoding::DoubleByte: break;
    }
    return std::string();
}

bool IsUtf16(TextEncoding encoding)
{
    return encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be;
}

std::string LengthRefusal(TextEncoding encoding, std::uint64_t size)
{
    // A UTF-16 mark is two bytes long, so the length is odd or even alike with and without it.
    // That lets the decoder and ValidateText pass the length of the text alone.
    if (IsUtf16(encoding) && size % 2 != 0) {
        return "The file is marked as UTF-16, but its length is an odd number of bytes.";
    }
    return std::string();
}

std::size_t DecodeUtf16Into(const char* data, std::size_t size, bool bigEndian, std::size_t offset, char* out,
                            std::string& refusal)
{
    // This also clears an old refusal. With odd lengths ruled out, every unit read below has both
    // its bytes.
    refusal = LengthRefusal(bigEndian ? TextEncoding::Utf16Be : TextEncoding::Utf16Le, size);
    if (!refusal.empty()) {
        return UNDECODED;
    }
    char* const first = out;
    // Each round takes a run of ASCII and then one further code point. The step of 2 accounts for
    // that code point's last unit.
    for (std::size_t at = 0; at < size; at += 2) {
        const std::size_t run = CopyAsciiUnits(data + at, size - at, bigEndian, out);
        out += run;
        at += 2 * run;
        if (at >= size) {
            break;
        }
        const unsigned unit = Unit(data + at, bigEndian);
        std::uint32_t code = unit;
        // The test for four remaining bytes must come before the second unit is read; a high
        // surrogate at the very end thus falls through to the refusal.
        if (IsHighSurrogate(unit) && size - at >= 4 && IsLowSurrogate(Unit(data + at + 2, bigEndian))) {
            // Each half carries ten bits: D83D DE00 gives 10000 + F400 + 200 = 1F600.
            code = 0x10000 + ((unit - 0xD800) << 10) + (Unit(data + at + 2, bigEndian) - 0xDC00);
            at += 2;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            refusal = "The file is marked as UTF-16, but holds an unpaired surrogate at byte " +
                      std::to_string(offset + at) + ".";
            return UNDECODED;
        }
        out = PutUtf8(code, out);
    }
    return static_cast<std::size_t>(out - first);
}

bool DecodeUtf16(const char* data, std::size_t size, bool bigEndian, std::size_t offset, std::string& utf8,
                 std::string& refusal)
{
    const std::size_t start = utf8.size();
    // Grown to the worst case first, since the decoder writes through a bare pointer and checks no
    // room: 10 bytes of UTF-16 get 15.
    utf8.resize(start + Utf16DecodedRoom(size));
    const std::size_t decoded = DecodeUtf16Into(data, size, bigEndian, offset, &utf8[start], refusal);
    // Cuts off the unused room, or on failure everything added, so the caller's earlier text
    // survives either way.
    utf8.resize(decoded == UNDECODED ? start : start + decoded);
    return decoded != UNDECODED;
}

namespace {

// The number of code units at data, in whole groups of eight, none of which
// is a surrogate (of each the high byte is outside D8 to DF).
std::size_t UnitsWithoutSurrogates([[maybe_unused]] const char* data, [[maybe_unused]] std::size_t size,
                                   [[maybe_unused]] bool bigEndian)
{
    // Without SSE2 this stays 0, and ValidateText then checks each unit itself.
    std::size_t units = 0;
#if defined(__SSE2__)
    // D8 to DF share their top five bits, which F8 selects. The processor reads units
    // little-endian, so a big-endian file's high byte lies in the lower half; moving the mask
    // saves swapping the data.
    const __m128i highByte = bigEndian ? _mm_set1_epi16(0x00F8) : _mm_set1_epi16(static_cast<short>(0xF800));
    const __m128i surrogate = bigEndian ? _mm_set1_epi16(0x00D8) : _mm_set1_epi16(static_cast<short>(0xD800));
    for (; size - 2 * units >= 16; units += 8) {
        const __m128i group = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 2 * units));
        const __m128i found = _mm_cmpeq_epi16(_mm_and_si128(group, highByte), surrogate);
        if (_mm_movemask_epi8(found) != 0) {
            break;
        }
    }
#endif
    return units;
}

} // namespace

bool ValidateText(TextEncoding encoding, const char* data, std::size_t size, std::size_t offset,
                  std::string& refusal)
{
    if (!IsUtf16(encoding)) {
        // Outside UTF-16 the check is a full conversion whose result is dropped, so it costs as
        // much memory as decoding.
        std::string decoded;
        return DecodeText(encoding, data, size, offset, decoded, refusal);
    }
    const bool bigEndian = encoding == TextEncoding::Utf16Be;
    refusal = LengthRefusal(encoding, size);
    if (!refusal.empty()) {
        return false;
    }
    // The pairing rules and the refusal match those in DecodeUtf16Into; change both together, or a
    // file could pass here and be refused when it is decoded.
    for (std::size_t at = 0; at < size; at += 2) {
        at += 2 * UnitsWithoutSurrogates(data + at, size - at, bigEndian);
        if (at >= size) {
            break;
        }
        const unsigned unit = Unit(data + at, bigEndian);
        if (IsHighSurrogate(unit) && size - at >= 4 && IsLowSurrogate(Unit(data + at + 2, bigEndian))) {
            at += 2;
        } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
            refusal = "The file is marked as UTF-16, but holds an unpaired surrogate at byte " +
                      std::to_string(offset + at) + ".";
            return false;
        }
    }
    return true;
}

bool EncodeUtf16(const char* data, std::size_t size, bool bigEndian, std::string& out)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    // Each byte of UTF-8 takes at most one code unit.
    const std::size_t start = out.size();
    out.resize(start + size * 2);
    // The string is not resized again until the loop is left, so this pointer and to stay valid
    // throughout.
    char* const first = &out[0];
    char* to = first + start;
    const std::size_t low = bigEndian ? 1 : 0;
    for (std::size_t at = 0; at < size;) {
        // ASCII a word at a time: most of what a command makes is ASCII.
        for (std::uint64_t word; size - at >= 8 && (std::memcpy(&word, bytes + at, 8), (word & ASCII_HIGH_BITS) == 0);
             at += 8, to += 16) {
            for (std::size_t i = 0; i < 8; ++i) {
                to[2 * i + low] = static_cast<char>(bytes[at + i]);
                to[2 * i + 1 - low] = '\0';
            }
        }
        if (at >= size) {
            break;
        }
        std::uint32_t code;
        // NextCodePoint moves at past the sequence itself, which is why the outer loop has no step
        // of its own.
        if (!NextCodePoint(bytes, size, at, code)) {
            out.resize(static_cast<std::size_t>(to - first));
            return false;
        }
        if (code < 0x10000) {
            to = PutUnit(code, bigEndian, to);
        } else {
            // The reverse of the decoder's sum: 1F600 leaves F600, whose upper ten bits 3D give
            // D83D and whose lower ten, 200, give DE00.
            code -= 0x10000;
            to = PutUnit(0xD800 + (code >> 10), bigEndian, to);
            to = PutUnit(0xDC00 + (code & 0x3FF), bigEndian, to);
        }
    }
    out.resize(static_cast<std::size_t>(to - first));
    return true;
}

std::string AsWrittenLines(const std::string& text)
{
    std::string lines;
    lines.reserve(text.size() + 2);
    // "a\nb" becomes "a\r\nb\r\n", and an empty text becomes a single CR LF, which LineEndOf
    // relies on.
    for (const char c : text) {
        if (c == '\n') {
            lines += '\r';
        }
        lines += c;
    }
    lines += "\r\n";
    return lines;
}

bool EncodeLines(TextEncoding encoding, const std::string& text, std::string& out, std::string& refusal)
{
    if (encoding == TextEncoding::DoubleByte) {
        // The line ends are added before the conversion, so that they are encoded along with the
        // text.
        if (!Utf8ToAnsiExact(AsWrittenLines(text), out)) {
            refusal = "A line the command made has a character that the code page " +
                      std::to_string(AnsiCodePage()) + " cannot hold, so it cannot be written to the file.";
            return false;
        }
        return true;
    }
    if (!IsUtf16(encoding)) {
        // Here the bytes go out unexamined; even for a file with the UTF-8 mark nothing checks
        // that the text is valid UTF-8.
        out = AsWrittenLines(text);
        return true;
    }
    const std::string lines = AsWrittenLines(text);
    // EncodeUtf16 appends, while this function replaces what out held.
    out.clear();
    if (!EncodeUtf16(lines.data(), lines.size(), encoding == TextEncoding::Utf16Be, out)) {
        refusal = "A line the command made is not valid UTF-8 (a character may be split), so it cannot be "
                  "written to the file's UTF-16.";
        return false;
    }
    return true;
}

std::string LineEndOf(TextEncoding encoding)
{
    std::string out;
    std::string refusal;
    // An empty text comes out as just its closing line end, for example 0D 00 0A 00 in
    // little-endian UTF-16.
    const bool encoded = EncodeLines(encoding, std::string(), out, refusal);
    assert(encoded);
    // With NDEBUG the assert vanishes, and the variable would otherwise count as unused.
    static_cast<void>(encoded);
    return out;
}

bool EndsLine(TextEncoding encoding, const char* data, std::size_t size)
{
    switch (encoding) {
    // The last two bytes are taken as one unit, so data must end on a unit boundary.
    case TextEncoding::Utf16Le: return size >= 2 && data[size - 2] == '\n' && data[size - 1] == '\0';
    case TextEncoding::Utf16Be: return size >= 2 && data[size - 2] == '\0' && data[size - 1] == '\n';
    case TextEncoding::Bytes:
    case TextEncoding::Utf8:
    case TextEncoding::DoubleByte: break;
    }
    return size > 0 && data[size - 1] == '\n';
}

std::string EncodingRefusal(const char* data, std::size_t size)
{
    // Needs the file's whole content: a part that stops inside a character would be refused like a
    // damaged file.
    const TextEncoding encoding = ReadEncodingOf(data, size);
    if (!IsDecoded(encoding)) {
        return std::string();
    }
    // 2 for UTF-16 and 0 for DoubleByte, which has no mark. It is also passed as the offset, so
    // that a position in the refusal counts from the start of the file.
    const std::size_t mark = MarkOf(encoding).size();
    std::string utf8;
    std::string refusal;
    // The result can be ignored, because refusal starts empty and is filled when decoding fails.
    DecodeText(encoding, data + mark, size - mark, mark, utf8, refusal);
    return refusal;
}
