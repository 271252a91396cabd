// The command frame every line edit runs in: compile, read, decide line by line, confirm, write back.
#include "commands/frame.h"

#include "commands/argument_cuts.h"
#include "platform/code_page.h"
#include "platform/parallel.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

namespace {

// A block of at least this many bytes has its lines searched on several
// threads, each a part of it with a record of its own: below it, starting
// the threads costs more than they save. The parts are at least
// PART_BYTES each, and there are at most MAX_PARTS of them.
constexpr std::size_t PARALLEL_BYTES = 256 * 1024;
constexpr std::size_t PART_BYTES = 64 * 1024;
constexpr int MAX_PARTS = 8;

// The parts of a block that the threads search, and what each found: the
// starts of its matching lines, in file order.
struct BlockSearch {
    std::vector<char*> bounds;  // each part from bounds[i] to bounds[i + 1], at line starts
    std::vector<regexp*> records;
    std::vector<std::vector<char*>> found;
    std::vector<char> failed;  // a part ran out of memory: its answers are incomplete
};

// Searches one part as the sequential loop of EditLines does.
void SearchPart(void* context, int index)
{
    BlockSearch& search = *static_cast<BlockSearch*>(context);
    const auto i = static_cast<std::size_t>(index);
    const LineBlock part{search.bounds[i], search.bounds[i + 1]};
    regexp* record = search.records[i];
    try {
        for (char* from = part.begin; from < part.end;) {
            from = LineHolding(part, from, regexp_first_candidate(record, from, part.end));
            if (from == part.end) {
                break;
            }
            const CutLine cut(part, from);
            if (regexp_may_begin_with(record, cut.line.text[0]) == 1 &&
                regexp_execute_n(record, cut.line.text, cut.line.size + 1) == 1) {
                search.found[i].push_back(from);
            }
            from = cut.next;
        }
    } catch (const std::bad_alloc&) {
        search.failed[i] = 1;
    }
}

// How many times a run reads the file, when another program writes it
// while the run decides, before it gives up and warns: enough for a
// program that writes now and then, bounded for one that never stops.
constexpr int EDIT_RUNS = 5;

// The compiled search text; null, with the engine's reason, when it is no
// pattern.
RegexpPtr CompileSearchText(const std::string& text, unsigned flags, std::string& reason)
{
    std::string error;
    RegexpPtr compiled = regexp_compile(text.c_str(), &error, flags);
    if (compiled == nullptr) {
        reason = "The search text is not a valid pattern: " + error;
    }
    return compiled;
}

} // namespace

namespace {

std::string EscapeBytes(const std::string& text)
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

} // namespace

std::string EscapeForLiteral(const std::string& text)
{
    // The second byte of a character is no special character.
    return InCharacters(text, EscapeBytes);
}

EditRequest CutEditRequest(const char* args, const ArgumentShape& shape, bool noEscape, std::vector<CutToken>* tokens)
{
    // Every such shape begins with the file name and the search text.
    EditRequest edit;
    const std::vector<std::string> cut = CutTokens(shape, args, tokens, nullptr, &edit.refusal);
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
    if (!request.refusal.empty()) {
        WarnUser(NotEditedWarning(request.fileName, request.refusal));
        return;
    }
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
    pattern = CompileSearchText(inFile.searchText, PatternFlagsFor(encoding), notFoundReason);
    // The file gets its new content only when every line was read and
    // every line written; until then the original is not touched.
    LineWriter lines(file, reader);
    bool decidedAll = false;
    const bool changed = EditLines(reader, lines, decidedAll);
    for (const std::string* refusal : {&reader.Refusal(), &lines.Refusal()}) {
        if (!refusal->empty()) {
            WarnUser(NotEditedWarning(request.fileName, *refusal));
            return true;
        }
    }
    // A read or a write that failed has already failed the commit.
    const bool committed = file.Commit();
    const EditError& error = file.Error();
    // Another program wrote the file, or (an editor's save) put a new file
    // in its place: a run that asked nothing runs again on what it left.
    if ((error.failure == EditFailure::Changed || error.failure == EditFailure::Moved) && mayRunAgain && !asked) {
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

bool CommandFrame::SearchBlock(const LineBlock& block, std::vector<char*>& found)
{
    const auto size = static_cast<std::size_t>(block.end - block.begin);
    if (pattern == nullptr || size < PARALLEL_BYTES) {
        return false;
    }
    const int parts = std::min({ProcessorCount(), MAX_PARTS, static_cast<int>(size / PART_BYTES)});
    if (parts < 2) {
        return false;
    }
    // The first part uses the run's record; each other one a record of
    // its own, compiled once a run, since a record serves one search at a
    // time.
    while (partPatterns.size() + 1 < static_cast<std::size_t>(parts)) {
        RegexpPtr copy = regexp_compile(inFile.searchText.c_str());
        if (copy == nullptr) {
            return false;
        }
        partPatterns.push_back(std::move(copy));
    }
    BlockSearch search;
    search.bounds.push_back(block.begin);
    for (int k = 1; k < parts; ++k) {
        char* at = std::max(search.bounds.back(), block.begin + size / static_cast<std::size_t>(parts) * static_cast<std::size_t>(k));
        auto* lf = static_cast<char*>(std::memchr(at, '\n', static_cast<std::size_t>(block.end - at)));
        search.bounds.push_back(lf != nullptr ? lf + 1 : block.end);
    }
    search.bounds.push_back(block.end);
    search.records.push_back(pattern.get());
    for (int k = 1; k < parts; ++k) {
        search.records.push_back(partPatterns[static_cast<std::size_t>(k - 1)].get());
    }
    search.found.resize(static_cast<std::size_t>(parts));
    search.failed.assign(static_cast<std::size_t>(parts), 0);
    RunInParallel(parts, SearchPart, &search);
    if (std::find(search.failed.begin(), search.failed.end(), 1) != search.failed.end()) {
        return false;
    }
    found.clear();
    for (const std::vector<char*>& part : search.found) {
        found.insert(found.end(), part.begin(), part.end());
    }
    return true;
}

bool CommandFrame::EditLines(LineReader& reader, LineWriter& lines, bool& decidedAll)
{
    stopped = false;
    partPatterns.clear();
    bool changed = false;
    LineBlock block;
    std::vector<char*> found;
    // A write that failed makes every later decision moot, so the user is
    // not asked about them.
    while (!lines.Failed() && reader.NextBlock(block)) {
        // The lines from unchanged on are written back as they are, in
        // one go when the next matching line or the block's end comes.
        char* unchanged = block.begin;
        // A big block is searched on several threads first; the decisions,
        // and the questions with them, then come in file order here, each
        // after the run's record has searched its line again, which sets
        // the tables that Decide reads.
        if (!stopped && SearchBlock(block, found)) {
            for (char* from : found) {
                if (stopped || lines.Failed()) {
                    break;
                }
                const CutLine cut(block, from);
                if (regexp_execute_n(pattern.get(), cut.line.text, cut.line.size + 1) == 1) {
                    matched = true;
                    lines.PassThrough(unchanged, from);
                    changed = Decide(cut.line, lines) || changed;
                    unchanged = cut.next;
                }
            }
            lines.PassThrough(unchanged, block.end);
            continue;
        }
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
