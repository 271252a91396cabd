// Reading a file as lines and writing lines back, in the Windows text
// layout on every build: a line ends at LF, a CR right before that LF
// belongs to the line end, and every written line ends with CR LF. Any
// other byte, NUL, 0x1A and a lone CR included, is part of its line.
#pragma once

#include "platform/file_replace.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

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

    std::FILE* file = nullptr;
    std::vector<char> buffer;
    std::size_t begin = 0;
    std::size_t scanned = 0;
    std::size_t end = 0;
    bool atEnd = false;
    bool error = false;
};

// The lines that make up the file's new content, in order. They stream
// into the replacement as they are appended, so a run holds little more
// than its longest line; nothing reaches the real file before Finish.
class LineList {
public:
    explicit LineList(FileReplacement& output);

    void Append(const char* text, std::size_t size);
    void Append(const Line& line) { Append(line.text, line.size); }
    void Append(const std::string& text) { Append(text.data(), text.size()); }

    // True once a write has failed; later appends are dropped.
    bool Failed() const { return failed; }

    // Writes what is still pending; true when every line was written.
    bool Finish();

private:
    void Flush();

    FileReplacement& output;
    std::vector<char> pending;
    std::size_t used = 0;
    bool failed = false;
};
