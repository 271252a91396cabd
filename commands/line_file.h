// Reading a file as lines and writing lines back, in the Windows text
// layout on every build: a line ends at LF, a CR right before that LF
// belongs to the line end, and every written line ends with CR LF. Any
// other byte, NUL, 0x1A and a lone CR included, is part of its line.
//
// Most lines of a large file are written back as they were read, so both
// sides work on blocks of whole lines: the reader hands out what one read
// brought in, and the writer passes a run of unchanged lines through in
// bulk, adding only the CRs that are missing. Only the lines a command
// looks at are cut out one by one.
#pragma once

#include "platform/file_edit.h"

#include <cstddef>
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

// Whole lines of a file, as they lie in the reader's buffer: every line in
// [begin, end) ends with an LF, except the file's last line when the file
// does not end with one. The bytes may be changed until the next block is
// asked for, and end[0] may be written too (room for a NUL).
struct LineBlock {
    char* begin;
    char* end;
};

// The line of a block that starts at from: its text (NUL-terminated in
// place, after saving the byte the NUL covers), and where the next line
// starts.
class CutLine {
public:
    CutLine(const LineBlock& block, char* from);
    ~CutLine() { *nul = covered; }
    CutLine(const CutLine&) = delete;
    CutLine& operator=(const CutLine&) = delete;

    Line line;
    char* next;

private:
    char* nul;
    char covered;
};

// Reads a file chunk by chunk; a line may be of any length.
class LineReader {
public:
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // Reads the file the edit opened, from its start.
    explicit LineReader(FileEdit& input);

    // The next block of whole lines, valid until the next call; false at
    // the end of the file or at a read error.
    bool NextBlock(LineBlock& block);

    // True when reading stopped at an error rather than at the end.
    bool Failed() const { return error; }

private:
    bool Fill();

    struct FreeBuffer {
        void operator()(char* data) const noexcept;
    };

    FileEdit& input;
    // Grown with realloc, which moves a large block by remapping its pages
    // rather than copying it, so a very long line costs about its own size.
    std::unique_ptr<char[], FreeBuffer> buffer;
    std::size_t capacity = 0;
    // The file's size when it was opened: the most a line can need.
    std::size_t sizeHint;
    // buffer[begin, end) is read and not yet handed out; up to scanned
    // it is known to hold no LF.
    std::size_t begin = 0;
    std::size_t scanned = 0;
    std::size_t end = 0;
    bool atEnd = false;
    bool error = false;
};

// Writes the lines of the file's new content, in order. They stream into
// the replacement as they are written, so a run holds little more than its
// longest line (a long stretch goes out from where it lies); nothing
// reaches the real file before Finish.
class LineWriter {
public:
    explicit LineWriter(FileEdit& output);

    // Lines as read, [begin, end) of a block: written as they are, with a
    // CR put before each LF that has none and a CR LF after a last line
    // without a line end.
    void PassThrough(const char* begin, const char* end);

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
    void Copy(const char* data, std::size_t size);
    void Write(const char* data, std::size_t size);
    void Flush();

    FileEdit& output;
    std::vector<char> pending;
    std::size_t used = 0;
    bool failed = false;
};
