// Reading a file as lines and writing lines back, in the Windows text
// layout on every build: a line ends at LF, a CR right before that LF
// belongs to the line end, and every written line ends with CR LF. Any
// other byte, NUL, 0x1A and a lone CR included, is part of its line.
#pragma once

#include "platform/file_replace.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// A text a command made, as it is written: each LF in it ends a line, and
// every line, the last one too, ends with CR LF.
std::string AsWrittenLines(const std::string& text);

// One line as read, without its line end. text[size] is a NUL, so the
// matcher can take text as it is; it then sees the line up to its first NUL.
struct Line {
    const char* text;
    std::size_t size;

    // The line as the matcher and a message box see it: up to its first NUL.
    std::string Text() const { return std::string(text); }
};

// Reads a file chunk by chunk; a line may be of any length.
class LineReader {
public:
    LineReader() = default;
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // False when the file cannot be opened or cannot be read at all.
    bool Open(const std::string& name);

    // The next line, valid until the next call; false at the end of the
    // file or at a read error.
    bool Next(Line& line);

    // True when reading stopped at an error rather than at the end.
    bool Failed() const { return error; }

    void Close();

private:
    bool Fill();

    struct FreeBuffer {
        void operator()(char* data) const noexcept;
    };

    std::FILE* file = nullptr;
    // Grown with realloc, which moves a large block by remapping its pages
    // rather than copying it, so a very long line costs about its own size.
    std::unique_ptr<char[], FreeBuffer> buffer;
    std::size_t capacity = 0;
    // The file's size when it was opened: the most a line can need.
    std::size_t sizeHint = 0;
    std::size_t begin = 0;
    std::size_t scanned = 0;
    std::size_t end = 0;
    bool atEnd = false;
    bool error = false;
};

// Writes the lines of the file's new content, in order. They stream into
// the replacement as they are written, so a run holds little more than its
// longest line (a line longer than the write buffer goes out from where it
// lies); nothing reaches the real file before Finish.
class LineWriter {
public:
    explicit LineWriter(FileReplacement& output);

    // A line as read: it holds no LF.
    void Append(const Line& line) { Append(line.text, line.size); }

    // A text a command made (an inserted line, a template's result): each
    // LF in it ends a line of its own, as the Windows text mode writes it.
    void AppendText(const std::string& text);

    // True once a write has failed; later appends are dropped.
    bool Failed() const { return failed; }

    // Writes what is still pending; true when every line was written.
    bool Finish();

private:
    void Append(const char* text, std::size_t size);
    void Write(const char* data, std::size_t size);
    void Flush();

    FileReplacement& output;
    std::vector<char> pending;
    std::size_t used = 0;
    bool failed = false;
};
