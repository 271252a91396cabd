// Reading a file's lines in its own encoding, and writing them back with CR LF ends.
#include "commands/line_file.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Big enough that a read and a write cost little next to the bytes they
// move, small enough to stay out of the way of the file's own size.
constexpr std::size_t CHUNK = 1 << 20;
constexpr std::size_t READ_ALIGNMENT = 64;

constexpr char LINE_END[] = "\r\n";

// A stretch at least this long goes to the output from where it lies
// instead of through the write buffer.
constexpr std::size_t DIRECT_WRITE = CHUNK / 4;
// What the new content of a small file may grow by before the writer's
// buffer is written out.
constexpr std::size_t WRITER_ROOM = 16 << 10;

// The first LF in [from, end) with no CR right before it; stretch is where
// the lines begin, so an LF there starts no line with a CR. End if none.
const char* FindBareLf(const char* from, const char* end, const char* stretch)
{
    const char* p = from;
    if (p < end && p == stretch) {
        if (*p == '\n') {
            return p;
        }
        ++p;
    }
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
        const unsigned bare = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf))) &
                              ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(before, cr)));
        if (bare != 0) {
            return p + __builtin_ctz(bare);
        }
    }
#endif
    for (; p < end; ++p) {
        if (*p == '\n' && p[-1] != '\r') {
            return p;
        }
    }
    return end;
}

// The last LF in [from, end), or null.
char* FindLastLf(char* from, char* end)
{
    for (char* p = end; p > from;) {
        if (*--p == '\n') {
            return p;
        }
    }
    return nullptr;
}

} // namespace

char* LineHolding(const LineBlock& block, char* from, const char* at)
{
    if (at == block.end) {
        return block.end;
    }
    // An LF ends the line it stands in: the line starts after the LF before
    // it. A candidate position lies mostly some way into its line, and the
    // look back costs every candidate line.
    char* line = from + (at - from);
    assert(from == block.begin || from[-1] == '\n');
    // A position at a line's start, where the candidates of a program that
    // begins with "^" lie, needs no look back.
    if (line == from || line[-1] == '\n') {
        return line;
    }
#if defined(__SSE2__)
    // Sixteen bytes at a time. A chunk may reach back before from, into the
    // block: the LF right before from, which ends the line before, is then
    // the last one it finds.
    const __m128i lf = _mm_set1_epi8('\n');
    while (line > from && line - block.begin >= 16) {
        char* chunk = line - 16;
        const unsigned found = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chunk)), lf)));
        if (found != 0) {
            // After the last LF of the chunk.
            return chunk + 32 - __builtin_clz(found);
        }
        line = chunk;
    }
#endif
    while (line > from && line[-1] != '\n') {
        --line;
    }
    return line;
}

void LineReader::FreeBuffer::operator()(char* data) const noexcept
{
    std::free(data);
}

LineReader::LineReader(FileEdit& input)
    : input(input), sizeHint(static_cast<std::size_t>(std::min<std::uint64_t>(input.Size(), SIZE_MAX / 2)))
{
    // Room for a chunk, or for a smaller file whole and the read that finds
    // its end, so that a bang on a small file takes and gives back only
    // what it needs; and one byte more, for the NUL after a last line that
    // has no line end.
    capacity = std::min(sizeHint + 1, CHUNK) + 1;
    buffer.reset(static_cast<char*>(std::malloc(capacity)));
    if (!buffer) {
        throw std::bad_alloc();
    }
}

LineReader::~LineReader() = default;

bool LineReader::Fill()
{
    if (begin > 0) {
        std::memmove(buffer.get(), buffer.get() + begin, end - begin);
        scanned -= begin;
        end -= begin;
        begin = 0;
    }
    if (end + 1 == capacity) {
        // Twice the room, but no more than the whole file needs (and one
        // byte, so that the read which finds the end finds room): room the
        // file cannot fill would count against the address space all the
        // same.
        std::size_t room = (capacity - 1) * 2;
        if (sizeHint >= capacity - 1 && sizeHint + 1 < room) {
            room = sizeHint + 1;
        }
        const std::size_t grown = room + 1;
        char* moved = grown > capacity ? static_cast<char*>(std::realloc(buffer.get(), grown)) : nullptr;
        if (moved == nullptr) {
            throw std::bad_alloc();
        }
        static_cast<void>(buffer.release());
        buffer.reset(moved);
        capacity = grown;
    }
    const std::ptrdiff_t got = input.Read(buffer.get() + end, capacity - 1 - end);
    if (got <= 0) {
        error = got < 0;
        atEnd = got == 0;
        return false;
    }
    end += static_cast<std::size_t>(got);
    return true;
}

TextEncoding LineReader::Encoding()
{
    if (!started) {
        Start();
    }
    return encoding;
}

void LineReader::Start()
{
    started = true;
    constexpr std::size_t LONGEST_MARK = 3;
    while (end < LONGEST_MARK && Fill()) {
    }
    encoding = ReadEncodingOf(buffer.get(), end);
    begin = scanned = MarkOf(encoding).size();
    if (IsDecoded(encoding)) {
        decodedFrom = begin;
        Validate();
    }
}

void LineReader::Validate()
{
    // Read apart from the edit's own reading, a chunk at a time, and cut
    // between characters: what is held does not grow with the file.
    const std::size_t mark = MarkOf(encoding).size();
    std::uint64_t offset = mark;
    // Not a string: growing one clears the room that the read then fills.
    // Each read lands at an address that is as far past a multiple of
    // READ_ALIGNMENT as its offset in the file: the system's copy from its
    // cache runs several times slower into an address that is not.
    std::unique_ptr<char[]> room;
    std::size_t roomSize = 0;
    char* aligned = nullptr;
    std::size_t held = 0;
    for (bool last = false; !last;) {
        if (held + CHUNK + 2 * READ_ALIGNMENT > roomSize) {
            // Only a chunk with no cut between characters in it grows it.
            std::unique_ptr<char[]> grown(new char[held + CHUNK + 2 * READ_ALIGNMENT]);
            char* const moved =
                grown.get() + (READ_ALIGNMENT - reinterpret_cast<std::uintptr_t>(grown.get()) % READ_ALIGNMENT);
            if (held > 0) {
                std::memcpy(moved + offset % READ_ALIGNMENT, aligned + offset % READ_ALIGNMENT, held);
            }
            room = std::move(grown);
            roomSize = held + CHUNK + 2 * READ_ALIGNMENT;
            aligned = moved;
        }
        char* const piece = aligned + offset % READ_ALIGNMENT;
        const std::ptrdiff_t got = input.ReadAt(offset + held, piece + held, CHUNK);
        if (got < 0) {
            error = true;
            return;
        }
        held += static_cast<std::size_t>(got);
        last = got == 0;
        const std::size_t cut = last ? held : CharacterCut(encoding, piece, held);
        if (!ValidateText(encoding, piece, cut, static_cast<std::size_t>(offset), refusal)) {
            return;
        }
        held -= cut;
        offset += cut;
        std::memmove(aligned + offset % READ_ALIGNMENT, piece + cut, held);
    }
}

bool LineReader::NextDecodedBlock(LineBlock& block)
{
    for (;;) {
        const char* data = buffer.get() + begin;
        const std::size_t size = end - begin;
        std::size_t cut = WholeLinesOf(encoding, data, size);
        if (cut == 0 && !atEnd && !error) {
            Fill();
            continue;
        }
        if (cut == 0) {
            if (error || size == 0) {
                return false;
            }
            cut = size;
        }
        // The file was whole when it was validated; one that another program
        // changed since is refused here, before its edit is saved.
        if (!DecodeBlock(data, cut)) {
            return false;
        }
        MapLines(data, cut);
        blockSource = begin;
        begin = scanned = begin + cut;
        decodedFrom += cut;
        block = LineBlock{&decoded[0], &decoded[0] + decodedSize};
        return true;
    }
}

bool LineReader::DecodeBlock(const char* data, std::size_t size)
{
    if (!IsUtf16(encoding)) {
        decoded.clear();
        const bool whole = DecodeText(encoding, data, size, static_cast<std::size_t>(decodedFrom), decoded, refusal);
        decodedSize = decoded.size();
        return whole;
    }
    // The text keeps the room of the largest block so far, uncleared: a
    // block is only read up to decodedSize, and the string's own end stays
    // behind it for the NUL a cut writes at the block's end.
    const std::size_t room = Utf16DecodedRoom(size);
    if (decoded.size() < room) {
        decoded.resize(room);
    }
    decodedSize = DecodeUtf16Into(data, size, encoding == TextEncoding::Utf16Be,
                                  static_cast<std::size_t>(decodedFrom), &decoded[0], refusal);
    if (decodedSize == UNDECODED) {
        decodedSize = 0;
        return false;
    }
    return true;
}

void LineReader::MapLines(const char* source, std::size_t size)
{
    decodedStarts.assign(1, 0);
    sourceStarts.assign(1, 0);
    const char* text = decoded.data();
    for (const char* at = text;
         (at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(text + decodedSize - at)))) !=
         nullptr;) {
        decodedStarts.push_back(static_cast<std::size_t>(++at - text));
    }
    lineHint = 0;
    if (IsUtf16(encoding)) {
        // Each LF of the text is one code unit 000A of the file, in order:
        // a byte 0A in its place in a unit, the unit's other byte 0.
        const std::size_t low = encoding == TextEncoding::Utf16Be ? 1 : 0;
        const char* at = source;
        while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(source + size - at)))) !=
               nullptr) {
            const std::size_t offset = static_cast<std::size_t>(at++ - source);
            const std::size_t unit = offset - low;
            if (offset % 2 == low && source[unit + 1 - low] == '\0') {
                sourceStarts.push_back(unit + 2);
            }
        }
    } else {
        // No second byte of a character in these code pages is below 0x40,
        // so each LF byte of the file is one LF of the text.
        for (std::size_t at = 0; (at = std::string_view(source, size).find('\n', at)) != std::string::npos;) {
            sourceStarts.push_back(++at);
        }
    }
    assert(decodedStarts.size() == sourceStarts.size());
}

void LineReader::Source(const char*& from, const char*& to) const
{
    if (!IsDecoded(encoding)) {
        return;
    }
    const auto SourceOf = [this](const char* at) -> const char* {
        const std::size_t offset = static_cast<std::size_t>(at - decoded.data());
        const char* source = buffer.get() + blockSource;
        if (offset == decodedSize) {
            return buffer.get() + begin;
        }
        // Kept lines are asked for in order, each beginning where the one
        // before ended.
        if (lineHint >= decodedStarts.size() || decodedStarts[lineHint] != offset) {
            const auto line = std::lower_bound(decodedStarts.begin(), decodedStarts.end(), offset);
            assert(line != decodedStarts.end() && *line == offset);
            lineHint = static_cast<std::size_t>(line - decodedStarts.begin());
        }
        return source + sourceStarts[lineHint];
    };
    from = SourceOf(from);
    to = SourceOf(to);
}

bool LineReader::NextBlock(LineBlock& block)
{
    if (!started) {
        Start();
    }
    if (!refusal.empty()) {
        return false;
    }
    if (IsDecoded(encoding)) {
        return NextDecodedBlock(block);
    }
    for (;;) {
        char* data = buffer.get();
        if (char* lastLf = FindLastLf(data + scanned, data + end)) {
            block = LineBlock{data + begin, lastLf + 1};
            begin = scanned = static_cast<std::size_t>(lastLf + 1 - data);
            return true;
        }
        scanned = end;
        if (atEnd || error) {
            if (error || begin == end) {
                return false;
            }
            block = LineBlock{data + begin, data + end};
            begin = scanned = end;
            return true;
        }
        Fill();
    }
}

CutLine::CutLine(const LineBlock& block, char* from)
{
    char* lf = static_cast<char*>(std::memchr(from, '\n', static_cast<std::size_t>(block.end - from)));
    char* lineEnd = lf != nullptr ? lf : block.end;
    // A CR belongs to the line end only before an LF.
    if (lf != nullptr && lineEnd > from && lineEnd[-1] == '\r') {
        --lineEnd;
    }
    nul = lineEnd;
    covered = *nul;
    *nul = '\0';
    next = lf != nullptr ? lf + 1 : block.end;
    line = Line{from, static_cast<std::size_t>(lineEnd - from), next};
}

// The buffer holds a chunk, or a smaller file's content and some room to
// grow, and is not cleared: only what is written into it is read, and
// clearing or taking a whole chunk would cost a bang on a small file as
// much as its whole write.
LineWriter::LineWriter(FileEdit& output, LineReader& source)
    : output(output), source(source), encoding(source.Encoding()), lineEnd(LineEndOf(encoding)),
      capacity(static_cast<std::size_t>(std::min<std::uint64_t>(output.Size() + WRITER_ROOM, CHUNK))),
      pending(new char[capacity])
{
    const std::string mark = MarkOf(encoding);
    Copy(mark.data(), mark.size());
}

void LineWriter::PassThrough(const char* begin, const char* end)
{
    if (encoding == TextEncoding::DoubleByte) {
        // The file's own bytes, in the layout of a file without a mark.
        source.Source(begin, end);
    } else if (encoding != TextEncoding::Bytes) {
        if (begin == end) {
            return;
        }
        source.Source(begin, end);
        EndOpenLine();
        const std::size_t size = static_cast<std::size_t>(end - begin);
        Copy(begin, size);
        open = !EndsLine(encoding, begin, size);
        return;
    }
    const char* done = begin;
    for (const char* lf; (lf = FindBareLf(done, end, begin)) != end; done = lf + 1) {
        Copy(done, static_cast<std::size_t>(lf - done));
        Copy(LINE_END, 2);
    }
    if (done < end) {
        Copy(done, static_cast<std::size_t>(end - done));
        if (end[-1] != '\n') {
            Copy(LINE_END, 2);
        }
    }
}

void LineWriter::Append(const Line& line)
{
    switch (encoding) {
    case TextEncoding::Bytes:
        Append(line.text, line.size);
        return;
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be:
    case TextEncoding::DoubleByte:
        // The file's own bytes are apart from the decoded text.
        PassThrough(line.text, line.next);
        return;
    case TextEncoding::Utf8:
        break;
    }
    // The byte after the text may be covered by the NUL of a cut, so the
    // line end is told by its length: none, LF or CR LF.
    EndOpenLine();
    Copy(line.text, line.size);
    const std::size_t ending = static_cast<std::size_t>(line.next - line.text) - line.size;
    assert(ending <= 2);
    Copy(LINE_END + 2 - ending, ending);
    open = ending == 0;
}

void LineWriter::Append(const char* text, std::size_t size)
{
    Copy(text, size);
    Copy(LINE_END, 2);
}

void LineWriter::EndOpenLine()
{
    if (open) {
        Copy(lineEnd.data(), lineEnd.size());
        open = false;
    }
}

void LineWriter::Copy(const char* data, std::size_t size)
{
    if (size >= std::min(DIRECT_WRITE, capacity)) {
        Flush();
        Write(data, size);
        return;
    }
    if (used + size > capacity) {
        Flush();
    }
    std::memcpy(pending.get() + used, data, size);
    used += size;
}

bool LineWriter::Refuses(const std::string& text)
{
    std::string encoded;
    if (failed || !IsDecoded(encoding) || EncodeLines(encoding, text, encoded, refusal)) {
        return false;
    }
    failed = true;
    return true;
}

bool LineWriter::AppendText(const std::string& text)
{
    if (failed) {
        return false;
    }
    if (encoding == TextEncoding::Bytes && text.find('\n') == std::string::npos) {
        Append(text.data(), text.size());
        return true;
    }
    std::string lines;
    if (!EncodeLines(encoding, text, lines, refusal)) {
        failed = true;
        return false;
    }
    EndOpenLine();
    Copy(lines.data(), lines.size());
    return true;
}

void LineWriter::Write(const char* data, std::size_t size)
{
    if (!failed && !output.Write(data, size)) {
        failed = true;
    }
}

void LineWriter::Flush()
{
    if (used > 0) {
        Write(pending.get(), used);
    }
    used = 0;
}

bool LineWriter::Finish()
{
    Flush();
    return !failed;
}
