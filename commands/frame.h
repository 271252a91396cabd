// The shared run of the pattern commands (Replace, Delete, Insert): cut
// the arguments, compile the search text once, decide each line of the
// file, write the file back, close. Each command supplies its per-line
// decision and its closing step.
#pragma once

#include "commands/arguments.h"
#include "commands/commands.h"
#include "commands/line_file.h"
#include "commands/messages.h"
#include "regexp/regexp.h"

#include <string>
#include <vector>

// Puts a backslash before each character the pattern dialect treats as
// special, so that the text matches only itself.
std::string EscapeForLiteral(const std::string& text);

// What a pattern command works on: cut from the bang's arguments, or
// composed by a command of its own (Save-variable).
struct EditRequest {
    std::string fileName;
    // The pattern exactly as it is compiled.
    std::string searchText;
    // The pattern for a file whose lines are UTF-8, where the command
    // composes one of its own; empty: searchText converted to UTF-8.
    std::string utf8SearchText;
    // Replace's template, Insert's line; unused by Delete.
    std::string otherText;
    // Why the shell's text cannot be read exactly (not valid in its code
    // page), or empty; the file is then left alone.
    std::string refusal;
};

class CommandFrame {
public:
    // Cuts the arguments and, in no-escape mode, makes the search text
    // literal; then runs as below. Only a shortage of memory while cutting
    // the shell's short texts can throw here.
    void Run(const char* args);

    // Edits the file. Whatever fails, nothing escapes: a run that cannot
    // go on leaves the file as it was and warns.
    void Run(EditRequest edit);

protected:
    // arguments: the command's argument shape, by which Run(args) cuts.
    CommandFrame(const ArgumentShape& arguments, EditSettings settings, Dialogs& dialogs)
        : settings(settings), arguments(arguments), dialogs(dialogs)
    {
    }
    virtual ~CommandFrame() = default;

    // Called in file order for each line in which the search text
    // matches, until the run sets stopped; writes what takes the line's
    // place, and tells whether that changed the file. Every other line is
    // written back as it was.
    virtual bool Decide(const Line& line, LineWriter& lines) = 0;

    // Called last: after the write-back, or when the file could not be
    // read, or when a save that would have changed nothing failed. True
    // when it told the user why nothing changed.
    virtual bool Close() = 0;

    // Whether the user is asked before each change.
    bool Prompting() const { return settings.confirm || settings.debug; }
    bool Debugging() const { return settings.debug; }

    Answer AskUser(const std::string& prompt)
    {
        asked = true;
        return dialogs.Ask(prompt);
    }
    void WarnUser(const std::string& warning) { dialogs.Warn(warning); }

    // A text of the file's (a line, a line made from it) as the shell's
    // boxes show it.
    std::string Shown(const std::string& fileText) const;

    const EditSettings settings;
    // As the shell gave it: what the prompts and warnings show.
    EditRequest request;
    // Its texts as they meet the file's lines: converted to UTF-8 for a
    // file with a mark; compiled and written.
    EditRequest inFile;
    RegexpPtr pattern;
    bool stopped = false;
    // Whether a line matched in this reading of the file.
    bool matched = false;
    // Why no line could match, when it was not that none did: the file
    // could not be read, the search text is no pattern. Empty otherwise.
    std::string notFoundReason;

private:
    void Edit();
    // One reading, deciding and saving of the file; false when another
    // program wrote the file meanwhile and mayRunAgain allows a new run on
    // what it left.
    bool EditOnce(bool mayRunAgain);
    // Reads, decides and writes the new content; whether a line changed,
    // and in decidedAll whether every line was decided (no read or write
    // failed on the way).
    bool EditLines(LineReader& reader, LineWriter& lines, bool& decidedAll);
    // Searches a big block's lines on several threads: true, and the
    // starts of its matching lines in file order in found, when it did;
    // false when the block is searched line by line instead.
    bool SearchBlock(const LineBlock& block, std::vector<char*>& found);

    const ArgumentShape& arguments;
    Dialogs& dialogs;
    // The records of the threads that search a big block beside `pattern`.
    std::vector<RegexpPtr> partPatterns;
    TextEncoding encoding = TextEncoding::Bytes;
    // Set once the file holds this run's content: from then on the run
    // can no longer say that the file was left as it was.
    bool saved = false;
    // Set once the user was asked: the answers were about the lines as
    // they were, so the run cannot start over on another program's.
    bool asked = false;
};
