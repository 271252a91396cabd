// The encodings a text file may declare by its first bytes, and the
// conversions that let the commands read and write such a file while they
// match and build lines as bytes.
//
// - No mark: the file is bytes, handled without any character set.
// - EF BB BF: UTF-8. The mark stays the file's first bytes; the lines are
//   the bytes after it, as in a file without a mark.
// - FF FE or FE FF: UTF-16, little- or big-endian. Its lines end at the
//   code unit 000A (a 000D right before belongs to the line end); each line
//   is decoded to UTF-8 for matching, and what a command writes is encoded
//   back. The file must be whole UTF-16: an even number of bytes after the
//   mark and every surrogate in a pair. A file that is not is refused
//   rather than guessed at, so that no edit can damage it further.
//
// - No mark, in a double-byte code page (932, 936, 949, 950): the file is
//   text of the shell's code page, where the second byte of a character
//   may be "@", "\", "[" or "|". Its lines are decoded to UTF-8 for
//   matching, as a UTF-16 file's, and what a command writes is encoded
//   back; the layout is that of a file without a mark. A file holding
//   bytes that are no characters of the code page (a first byte without
//   its second) is refused.
//
// A text the shell hands over is in its ANSI code page; for a file with a
// mark, and for any file in a double-byte code page, it is converted to
// UTF-8 before it meets the file's lines (platform/code_page.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum class TextEncoding { Bytes, Utf8, Utf16Le, Utf16Be, DoubleByte };

// The encoding that a file beginning with these bytes declares; Bytes for
// no mark.
TextEncoding EncodingOf(const char* head, std::size_t size);

// The encoding the commands read such a file in: DoubleByte for one
// without a mark in a double-byte code page.
TextEncoding ReadEncodingOf(const char* head, std::size_t size);

// Whether the file's lines are decoded to UTF-8 to be read and the lines a
// command makes are encoded back: UTF-16 and DoubleByte.
bool IsDecoded(TextEncoding encoding);

// Decodes the text of a decoded encoding (after the mark) to UTF-8,
// appending to utf8; false, with the reason in refusal, when it is not
// whole text of its encoding. offset: where the text starts in the file.
bool DecodeText(TextEncoding encoding, const char* data, std::size_t size, std::size_t offset, std::string& utf8,
                std::string& refusal);

// For a decoded encoding: the length of the part of data that ends with
// its last LF (for UTF-16 the code unit 000A), 0 without one.
std::size_t WholeLinesOf(TextEncoding encoding, const char* data, std::size_t size);

// For a decoded encoding: a length at which data can be cut between two
// characters, as near its end as can be told; 0 when it cannot be told.
std::size_t CharacterCut(TextEncoding encoding, const char* data, std::size_t size);

// Whether the text of a decoded encoding is whole, as DecodeText would
// find it, without keeping its UTF-8.
bool ValidateText(TextEncoding encoding, const char* data, std::size_t size, std::size_t offset,
                  std::string& refusal);

// The mark a file of this encoding begins with; empty for Bytes.
std::string MarkOf(TextEncoding encoding);

bool IsUtf16(TextEncoding encoding);

// Whether the shell's texts are converted to UTF-8 for such a file.
inline bool TakesUtf8(TextEncoding encoding)
{
    return encoding != TextEncoding::Bytes;
}

// The flags its search text compiles with (regexp/regexp.h): characters in
// a double-byte code page, where no one reads a UTF-8 text as bytes.
unsigned PatternFlagsFor(TextEncoding encoding);

// A search text of the shell as the commands compile it for a file without
// a mark, for a tool that tells what a bang's search means: in UTF-8 and
// in characters in a double-byte code page, as it is elsewhere.
struct ShellPattern {
    std::string text;
    unsigned flags;
    // Whether text is in UTF-8, and so must be the lines it is run on.
    bool utf8;
};
ShellPattern ShellSearchPattern(const std::string& searchText);

// Why a file of this encoding and length (its mark included) is refused,
// or empty: a UTF-16 file of an odd number of bytes.
std::string LengthRefusal(TextEncoding encoding, std::uint64_t size);

// Decodes UTF-16 text (after the mark) to UTF-8, appending to utf8.
// False, with the reason in refusal, when it is not whole UTF-16; offset
// is where the text starts in the file, so that the reason can say where.
bool DecodeUtf16(const char* data, std::size_t size, bool bigEndian, std::size_t offset, std::string& utf8,
                 std::string& refusal);

// The room DecodeUtf16Into needs for size bytes of UTF-16: each code unit
// takes at most three bytes of UTF-8, a pair of them four.
inline std::size_t Utf16DecodedRoom(std::size_t size)
{
    return size / 2 * 3;
}

// What DecodeUtf16Into answers when the text is not whole UTF-16.
constexpr std::size_t UNDECODED = static_cast<std::size_t>(-1);

// DecodeUtf16 into out, which has Utf16DecodedRoom(size) bytes (and need
// not be cleared): the number of bytes written, or UNDECODED with the
// reason in refusal.
std::size_t DecodeUtf16Into(const char* data, std::size_t size, bool bigEndian, std::size_t offset, char* out,
                            std::string& refusal);

// Encodes UTF-8 text to UTF-16, appending to out; false when the text is
// not valid UTF-8 (such as a character split by a template), and out
// then holds a partial result to throw away.
bool EncodeUtf16(const char* data, std::size_t size, bool bigEndian, std::string& out);

// A text a command made, as it is written: each LF in it ends a line, and
// every line, the last one too, ends with CR LF.
std::string AsWrittenLines(const std::string& text);

// A text a command made, as it goes into a file of this encoding: each LF
// in it ends a line, every line ends with CR LF, all encoded. False, with
// the reason in refusal, when the text cannot be encoded.
bool EncodeLines(TextEncoding encoding, const std::string& text, std::string& out, std::string& refusal);

// The line end CR LF in the encoding.
std::string LineEndOf(TextEncoding encoding);

// Whether bytes that end a file of this encoding (or a run of its lines)
// end its last line: they end with an LF, for UTF-16 the code unit 000A.
bool EndsLine(TextEncoding encoding, const char* data, std::size_t size);

// Why the commands refuse to edit a file of this content, or empty when
// they do not: for a tool that wants to tell before a command runs.
std::string EncodingRefusal(const char* data, std::size_t size);
