// Reading a file as lines and writing lines back, in the Windows text
// layout on every build: a line ends at LF, a CR right before that LF
// belongs to the line end, and every written line ends with CR LF. Any
// other byte, NUL, 0x1A and a lone CR included, is part of its line.
//
// A file that declares its encoding by a mark (commands/text_encoding.h)
// keeps the mark, and its lines as the run leaves them keep every byte,
// their line ends included: only the lines a command makes are written in
// the layout above. A UTF-16 file is first read through once, keeping
// nothing, so that a file which is not whole UTF-16 is refused before
// anyone is asked about one of its lines; then its blocks of lines are
// decoded one by one and reach the commands as UTF-8, and the writer copies
// the file's own bytes for the lines that stay. A file without a mark in a
// double-byte code page is read the same way, through the code page.
//
// Most lines of a large file are written back as they were read, so both
// sides work on blocks of whole lines: the reader hands out what one read
// brought in, and the writer passes a run of unchanged lines through in
// bulk, adding only the CRs that are missing. Only the lines a command
// looks at are cut out one by one.
#pragma once

#include "commands/text_encoding.h"
#include "platform/file_edit.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// One line as read, without its line end. text[size] is a NUL, so the
// matcher can take text as it is; it then sees the line up to its first NUL.
// next is where the next line starts: the line end lies between.
struct Line {
    const char* text;
    std::size_t size;
    const char* next;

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

// The start of the line of the block that holds at, which lies in
// [from, block.end]; from starts a line. At the block's end, the end.
char* LineHolding(const LineBlock& block, char* from, const char* at);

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

    // The encoding the file is read in (ReadEncodingOf). The first call
    // reads the file's first bytes, and a decoded one through once.
    TextEncoding Encoding();

    // Why the file cannot be edited in its encoding, or empty; once set,
    // there are no more blocks. A decoded file is refused before its first
    // block, or, if another program damaged it since, at the block.
    const std::string& Refusal() const { return refusal; }

    // The next block of whole lines, valid until the next call; false at
    // the end of the file, at a read error, or for a refused file. A file's
    // mark is in no block.
    bool NextBlock(LineBlock& block);

    // True when reading stopped at an error rather than at the end.
    bool Failed() const { return error; }

    // Turns [begin, end), whole lines of the last block (begin a line's
    // start, end another's or the block's end), into the file's bytes that
    // they were read from.
    void Source(const char*& begin, const char*& end) const;

private:
    bool Fill();
    void Start();
    void Validate();
    bool NextDecodedBlock(LineBlock& block);
    void MapLines(const char* source, std::size_t size);
    // Decodes a block of whole lines into decoded; false with the reason
    // in refusal.
    bool DecodeBlock(const char* data, std::size_t size);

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

    bool started = false;
    TextEncoding encoding = TextEncoding::Bytes;
    std::string refusal;
    // A decoded file: the last block's text in UTF-8, the starts of its
    // lines there and in its source, which begins at buffer[blockSource].
    std::string decoded;
    std::size_t decodedSize = 0;
    std::vector<std::size_t> decodedStarts;
    std::vector<std::size_t> sourceStarts;
    // The line Source found last, where it looks first.
    mutable std::size_t lineHint = 0;
    std::size_t blockSource = 0;
    // Where in the file the next block to decode begins.
    std::uint64_t decodedFrom = 0;
};

// Writes the lines of the file's new content, in order, in its encoding,
// its mark first. They stream into the replacement as they are written, so
// a run holds little more than its longest line (a long stretch goes out
// from where it lies); nothing reaches the real file before Finish.
class LineWriter {
public:
    // Writes for the file that source reads.
    LineWriter(FileEdit& output, LineReader& source);

    // Lines as read, [begin, end) of a block. In a file without a mark
    // they are written as they are, with a CR put before each LF that has
    // none and a CR LF after a last line without a line end; in a file with
    // one, as the file holds them.
    void PassThrough(const char* begin, const char* end);

    // A line as read, with its line end as PassThrough writes it.
    void Append(const Line& line);

    // A text a command made (an inserted line, a template's result): each
    // LF in it ends a line of its own, as the Windows text mode writes it.
    // False when the file's encoding cannot hold it: see Refuses.
    bool AppendText(const std::string& text);

    // True when the file's encoding cannot hold the text: the run is then
    // refused (Refusal) and nothing more is written.
    bool Refuses(const std::string& text);

    // Why the run was refused, or empty.
    const std::string& Refusal() const { return refusal; }

    // True once a write has failed or the run was refused; later appends
    // are dropped.
    bool Failed() const { return failed; }

    // Writes what is still pending; true when every line was written.
    bool Finish();

private:
    void Append(const char* text, std::size_t size);
    void EndOpenLine();
    void Copy(const char* data, std::size_t size);
    void Write(const char* data, std::size_t size);
    void Flush();

    FileEdit& output;
    const LineReader& source;
    const TextEncoding encoding;
    const std::string lineEnd;
    const std::size_t capacity;
    std::unique_ptr<char[]> pending;
    std::size_t used = 0;
    // The last line written has no line end (a file with a mark may end
    // so); one is added before anything follows it.
    bool open = false;
    bool failed = false;
    std::string refusal;
};
