// Append: its arguments, the line it adds, and the add itself under the file's lock.
#include "commands/argument_cuts.h"
#include "commands/line_file.h"
#include "commands/messages.h"
#include "commands/text_encoding.h"
#include "platform/code_page.h"

#include <string>

AppendRequest CutAppendArguments(const char* args, std::vector<CutToken>* tokens)
{
    std::string refusal;
    const std::vector<std::string> cut = CutTokens(APPEND_ARGUMENTS, args, tokens, nullptr, &refusal);
    return AppendRequest{cut[0], cut[1], refusal};
}

namespace {

// The block that adds text as a line to the file that target shows, in
// the file's encoding.
bool ComposeAppend(const AppendTarget& target, const std::string& text, std::string& block, std::string& refusal)
{
    const TextEncoding encoding = EncodingOf(target.head.data(), target.head.size());
    refusal = LengthRefusal(encoding, target.size);
    if (!refusal.empty()) {
        return false;
    }
    if (!EncodeLines(encoding, TakesUtf8(encoding) ? AnsiToUtf8(text) : text, block, refusal)) {
        return false;
    }
    // A last line without its line end gets one first, so that the new
    // line does not become part of it.
    if (target.size > MarkOf(encoding).size() && !EndsLine(encoding, target.tail.data(), target.tail.size())) {
        block.insert(0, LineEndOf(encoding));
    }
    return true;
}

} // namespace

void AppendLine(const char* args, Dialogs& dialogs)
{
    const AppendRequest request = CutAppendArguments(args);
    const std::string& fileName = request.fileName;
    if (!request.refusal.empty()) {
        // Refused before the file is touched: a missing one is not made.
        EditError refused;
        refused.reason = request.refusal;
        dialogs.Warn(NotAppendedWarning(fileName, refused));
        return;
    }

    // The whole block goes out in one write, composed under the lock from
    // what the file then holds, so that it is added whole or, on any
    // failure, not at all.
    const AppendComposer compose = [&request](const AppendTarget& target, std::string& block, std::string& refusal) {
        return ComposeAppend(target, request.text, block, refusal);
    };
    EditError error;
    const bool appended = AppendToFile(fileName.c_str(), compose, error);
    if (error.interrupted) {
        dialogs.Warn(InterruptedWarning(fileName, error));
    }
    if (!appended) {
        dialogs.Warn(NotAppendedWarning(fileName, error));
    }
}
