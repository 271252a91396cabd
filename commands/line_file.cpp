#include "commands/line_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <new>

namespace {

// Big enough that a read and a write cost little next to the bytes they
// move, small enough to stay out of the way of the file's own size.
constexpr std::size_t CHUNK = 1 << 20;

constexpr char LINE_END[] = "\r\n";

} // namespace

std::string AsWrittenLines(const std::string& text)
{
    std::string lines;
    lines.reserve(text.size() + 2);
    for (const char c : text) {
        if (c == '\n') {
            lines += '\r';
        }
        lines += c;
    }
    lines += LINE_END;
    return lines;
}

void LineReader::FreeBuffer::operator()(char* data) const noexcept
{
    std::free(data);
}

LineReader::~LineReader()
{
    Close();
}

bool LineReader::Open(const std::string& name)
{
    Close();
    file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    // One byte more than a chunk, for the NUL after a last line that has
    // no line end.
    capacity = CHUNK + 1;
    std::error_code unknown;
    const std::uintmax_t size = std::filesystem::file_size(name, unknown);
    sizeHint = unknown ? 0 : static_cast<std::size_t>(std::min<std::uintmax_t>(size, SIZE_MAX / 2));
    buffer.reset(static_cast<char*>(std::malloc(capacity)));
    if (!buffer) {
        Close();
        throw std::bad_alloc();
    }
    begin = scanned = end = 0;
    atEnd = error = false;
    // Some systems open a folder for reading; it fails at the first read.
    if (!Fill() && error) {
        Close();
        return false;
    }
    return true;
}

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
    const std::size_t got = std::fread(buffer.get() + end, 1, capacity - 1 - end, file);
    end += got;
    if (got == 0) {
        if (std::ferror(file)) {
            error = true;
        } else {
            atEnd = true;
        }
        return false;
    }
    return true;
}

bool LineReader::Next(Line& line)
{
    if (file == nullptr) {
        return false;
    }
    for (;;) {
        char* data = buffer.get();
        if (const void* found = std::memchr(data + scanned, '\n', end - scanned)) {
            const std::size_t lineEnd = static_cast<const char*>(found) - data;
            std::size_t size = lineEnd - begin;
            if (size > 0 && data[lineEnd - 1] == '\r') {
                --size;
            }
            data[begin + size] = '\0';
            line = Line{data + begin, size};
            begin = scanned = lineEnd + 1;
            return true;
        }
        scanned = end;
        if (atEnd || error) {
            if (error || begin == end) {
                return false;
            }
            data[end] = '\0';
            line = Line{data + begin, end - begin};
            begin = scanned = end;
            return true;
        }
        Fill();
    }
}

void LineReader::Close()
{
    if (file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
    buffer.reset();
    capacity = 0;
}

LineWriter::LineWriter(FileReplacement& output) : output(output), pending(CHUNK) {}

void LineWriter::Append(const char* text, std::size_t size)
{
    // Runs for every line of a file: one copy into room made in advance.
    if (used + size + 2 <= pending.size()) {
        char* out = pending.data() + used;
        std::memcpy(out, text, size);
        out[size] = '\r';
        out[size + 1] = '\n';
        used += size + 2;
        return;
    }
    Flush();
    if (size + 2 <= pending.size()) {
        Append(text, size);
        return;
    }
    // A line longer than the buffer is not copied at all.
    Write(text, size);
    Write(LINE_END, 2);
}

void LineWriter::AppendText(const std::string& text)
{
    if (text.find('\n') == std::string::npos) {
        Append(text.data(), text.size());
        return;
    }
    const std::string lines = AsWrittenLines(text);
    // Append adds the last line end itself.
    Append(lines.data(), lines.size() - 2);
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
        Write(pending.data(), used);
    }
    used = 0;
}

bool LineWriter::Finish()
{
    Flush();
    return !failed;
}
