#include "commands/frame.h"

#include "commands/argument_cuts.h"
#include "platform/code_page.h"

#include <exception>
#include <new>

namespace {

// How many times a run reads the file, when another program writes it
// while the run decides, before it gives up and warns: enough for a
// program that writes now and then, bounded for one that never stops.
constexpr int EDIT_RUNS = 5;

// The compiled search text; null, with the engine's reason, when it is no
// pattern.
RegexpPtr CompileSearchText(const std::string& text, std::string& reason)
{
    std::string error;
    RegexpPtr compiled = regexp_compile(text.c_str(), &error);
    if (compiled == nullptr) {
        reason = "The search text is not a valid pattern: " + error;
    }
    return compiled;
}

} // namespace

std::string EscapeForLiteral(const std::string& text)
{
    std::string escaped;
    escaped.reserve(text.size() * 2);
    for (const char c : text) {
        // "]" and "&" mean nothing to a pattern (only to a set and to a
        // template), but a backslash makes any character ordinary, so the
        // literal form escapes them too.
        if (regexp_is_special(c) || c == ']' || c == '&') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

EditRequest CutEditRequest(const char* args, const ArgumentShape& shape, bool noEscape, std::vector<CutToken>* tokens)
{
    // Every such shape begins with the file name and the search text.
    const std::vector<std::string> cut = CutTokens(shape, args, tokens);
    EditRequest edit;
    edit.fileName = cut[0];
    edit.searchText = cut[1];
    if (shape.count > 2) {
        edit.otherText = cut[2];
    }
    if (noEscape) {
        edit.searchText = EscapeForLiteral(edit.searchText);
    }
    return edit;
}

void CommandFrame::Run(const char* args)
{
    Run(CutEditRequest(args, arguments, settings.noEscape));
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

std::string CommandFrame::Shown(const std::string& fileText) const
{
    return TakesUtf8(encoding) ? Utf8ToAnsi(fileText) : fileText;
}

void CommandFrame::Edit()
{
    asked = false;
    for (int run = 1; !EditOnce(run < EDIT_RUNS); ++run) {
    }
}

bool CommandFrame::EditOnce(bool mayRunAgain)
{
    notFoundReason.clear();
    matched = false;
    FileEdit file;
    const bool opened = file.Open(request.fileName.c_str());
    if (file.Error().interrupted) {
        WarnUser(InterruptedWarning(request.fileName, file.Error()));
    }
    if (!opened) {
        const EditFailure failure = file.Error().failure;
        if (failure == EditFailure::NotSaved) {
            // An earlier edit cut short could not be put back.
            WarnUser(NotSavedWarning(request.fileName, file.Error()));
            return true;
        }
        notFoundReason = Reason(file.Error());
        // A command that says nothing when no line matched (Delete) still
        // tells that its file was busy: the user asked for a change.
        if (!Close() && (failure == EditFailure::Busy || failure == EditFailure::HeldHere ||
                         failure == EditFailure::HeldForWriting)) {
            WarnUser(BusyWarning(request.fileName, file.Error()));
        }
        return true;
    }
    LineReader reader(file);
    encoding = reader.Encoding();
    if (!reader.Refusal().empty()) {
        WarnUser(NotEditedWarning(request.fileName, reader.Refusal()));
        return true;
    }
    inFile = request;
    if (TakesUtf8(encoding)) {
        inFile.searchText =
            request.utf8SearchText.empty() ? AnsiToUtf8(request.searchText) : request.utf8SearchText;
        inFile.otherText = AnsiToUtf8(request.otherText);
    }
    pattern = CompileSearchText(inFile.searchText, notFoundReason);
    // The file gets its new content only when every line was read and
    // every line written; until then the original is not touched.
    LineWriter lines(file, reader);
    bool decidedAll = false;
    const bool changed = EditLines(reader, lines, decidedAll);
    if (!lines.Refusal().empty()) {
        WarnUser(NotEditedWarning(request.fileName, lines.Refusal()));
        return true;
    }
    // A read or a write that failed has already failed the commit.
    const bool committed = file.Commit();
    const EditError& error = file.Error();
    if (error.failure == EditFailure::Changed && mayRunAgain && !asked) {
        return false;
    }
    saved = committed || error.failure == EditFailure::Unconfirmed;
    // A run that stopped before its last line cannot tell whether it would
    // have changed one.
    const bool mayHaveChanged = changed || !decidedAll;
    if (mayHaveChanged && error.failure == EditFailure::Unconfirmed) {
        WarnUser(UnconfirmedWarning(request.fileName, error));
    } else if (mayHaveChanged && !saved) {
        // The changes of this run are lost, and the search may not have
        // got to the end: this is all the run can truly say.
        WarnUser(NotSavedWarning(request.fileName, error));
        return true;
    }
    Close();
    return true;
}

bool CommandFrame::EditLines(LineReader& reader, LineWriter& lines, bool& decidedAll)
{
    stopped = false;
    bool changed = false;
    LineBlock block;
    // A write that failed makes every later decision moot, so the user is
    // not asked about them.
    while (!lines.Failed() && reader.NextBlock(block)) {
        // The lines from unchanged on are written back as they are, in
        // one go when the next matching line or the block's end comes.
        char* unchanged = block.begin;
        for (char* from = block.begin; !stopped && !lines.Failed() && from < block.end;) {
            // Lines that cannot match are passed over without being cut
            // out; a search text that did not compile matches nothing.
            from = LineHolding(block, from, regexp_first_candidate(pattern.get(), from, block.end));
            if (from == block.end) {
                break;
            }
            const CutLine cut(block, from);
            // The line is searched with the NUL that CutLine wrote after
            // it, in place and without measuring it again.
            if (regexp_may_begin_with(pattern.get(), cut.line.text[0]) == 1 &&
                regexp_execute_n(pattern.get(), cut.line.text, cut.line.size + 1) == 1) {
                matched = true;
                lines.PassThrough(unchanged, from);
                changed = Decide(cut.line, lines) || changed;
                unchanged = cut.next;
            }
            from = cut.next;
        }
        lines.PassThrough(unchanged, block.end);
    }
    decidedAll = !lines.Failed() && !reader.Failed();
    lines.Finish();
    return changed;
}
