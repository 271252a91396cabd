#include "commands/frame.h"

#include "commands/argument_cuts.h"

#include <cstring>
#include <exception>
#include <new>

namespace {

// In the order they are tested.
constexpr char LITERAL_SPECIALS[] = ".?*+[]_^()|\\&";

// What a run that had to stop tells the user about the file.
std::string StoppedWarning(const std::string& fileName, const char* reason, bool saved)
{
    return "The command couldn't finish its work on the file\n\n" + fileName + "\n\n" + reason +
           (saved ? "" : "\n\nThe file was left as it was.");
}

} // namespace

std::string EscapeForLiteral(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size() * 2);
    for (const char c : text) {
        if (c != '\0' && std::strchr(LITERAL_SPECIALS, c) != nullptr) {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

std::string NotFoundWarning(const std::string& searchText, const std::string& fileName, const char* closing)
{
    return "The given Search String\n\n" + searchText + "\n\nwasn't found in the file\n\n" + fileName + closing;
}

EditRequest CutEditRequest(const char* args, bool takesOtherText, bool noEscape, std::vector<CutToken>* tokens)
{
    EditRequest edit;
    TokenCutter cutter(args, tokens);
    edit.fileName = cutter.Next(false);
    edit.searchText = cutter.Next(true);
    if (takesOtherText) {
        edit.otherText = cutter.Next(true);
    }
    if (noEscape) {
        edit.searchText = EscapeForLiteral(edit.searchText);
    }
    return edit;
}

void CommandFrame::Run(const char* args)
{
    Run(CutEditRequest(args, takesOtherText, settings.noEscape));
}

void CommandFrame::Run(EditRequest edit)
{
    request = std::move(edit);
    saved = false;
    const char* reason = nullptr;
    try {
        Edit();
        return;
    } catch (const std::bad_alloc&) {
        reason = "There is not enough memory.";
    } catch (const std::exception&) {
        reason = "An internal error stopped it.";
    }
    // The replacement under way was abandoned as the run unwound, so the
    // file holds either its old content or, if the failure came after the
    // save, this run's.
    WarnUser(StoppedWarning(request.fileName, reason, saved));
}

void CommandFrame::Edit()
{
    pattern = regexp_compile(request.searchText.c_str());
    LineReader reader;
    if (reader.Open(request.fileName)) {
        if (!WriteBack(reader)) {
            // The changes of this run are lost, and the search may not
            // have got to the end: this is all the run can truly say.
            WarnUser("The changes couldn't be saved to the file\n\n" + request.fileName +
                     "\n\nThe file was left as it was.");
            return;
        }
    }
    Close();
}

// The file gets its new content only when every line was read and every
// line written; until then the original is not touched.
bool CommandFrame::WriteBack(LineReader& reader)
{
    FileReplacement replacement;
    if (!replacement.Begin(request.fileName.c_str())) {
        return false;
    }
    LineWriter lines(replacement);
    stopped = false;
    LineBlock block;
    // A write that failed makes every later decision moot, so the user is
    // not asked about them.
    while (!lines.Failed() && reader.NextBlock(block)) {
        // The lines from unchanged on are written back as they are, in
        // one go when the next matching line or the block's end comes.
        char* unchanged = block.begin;
        for (char* from = block.begin; !stopped && !lines.Failed() && from < block.end;) {
            // A search text that did not compile matches nothing.
            const CutLine cut(block, from);
            if (regexp_execute(pattern.get(), cut.line.text) == 1) {
                lines.PassThrough(unchanged, from);
                Decide(cut.line, lines);
                unchanged = cut.next;
            }
            from = cut.next;
        }
        lines.PassThrough(unchanged, block.end);
    }
    const bool complete = !reader.Failed();
    reader.Close();
    saved = lines.Finish() && complete && replacement.Commit();
    return saved;
}
