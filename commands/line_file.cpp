#include "commands/line_file.h"

#include <algorithm>
#include <cstring>

namespace {

// Big enough that a read and a write cost little next to the bytes they
// move, small enough to stay out of the way of the file's own size.
constexpr std::size_t CHUNK = 1 << 20;

} // namespace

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
    buffer.resize(CHUNK + 1);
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
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        scanned -= begin;
        end -= begin;
        begin = 0;
    }
    if (end + 1 == buffer.size()) {
        buffer.resize((buffer.size() - 1) * 2 + 1);
    }
    const std::size_t got = std::fread(buffer.data() + end, 1, buffer.size() - 1 - end, file);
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
        char* data = buffer.data();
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
    buffer.clear();
    buffer.shrink_to_fit();
}

LineList::LineList(FileReplacement& output) : output(output), pending(CHUNK) {}

void LineList::Append(const char* text, std::size_t size)
{
    if (failed) {
        return;
    }
    // Runs for every line of a file: one copy into room made in advance.
    if (used + size + 2 > pending.size()) {
        Flush();
        if (size + 2 > pending.size()) {
            pending.resize(std::max(CHUNK, size + 2));
        }
    }
    char* out = pending.data() + used;
    std::memcpy(out, text, size);
    out[size] = '\r';
    out[size + 1] = '\n';
    used += size + 2;
}

void LineList::Flush()
{
    if (!failed && used > 0 && !output.Write(pending.data(), used)) {
        failed = true;
    }
    used = 0;
    // A long line needed room that the lines after it will not.
    if (pending.size() > CHUNK) {
        pending.resize(CHUNK);
        pending.shrink_to_fit();
    }
}

bool LineList::Finish()
{
    Flush();
    return !failed;
}
