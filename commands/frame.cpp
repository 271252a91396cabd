#include "commands/frame.h"

#include "module/module_state.h"
#include "module/next_token.h"

#include <cstring>

namespace {

constexpr char TITLE[] = "User Confirmation";

// In the order they are tested.
constexpr char LITERAL_SPECIALS[] = ".?*+[]_^()|\\&";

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

int AskUser(const std::string& prompt)
{
    return MessageBoxA(nullptr, prompt.c_str(), TITLE, MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND);
}

void WarnUser(const std::string& warning)
{
    MessageBoxA(nullptr, warning.c_str(), TITLE, MB_ICONWARNING | MB_SETFOREGROUND);
}

std::string NotFoundWarning(const std::string& searchText, const std::string& fileName, const char* closing)
{
    return "The given Search String\n\n" + searchText + "\n\nwasn't found in the file\n\n" + fileName + closing;
}

bool CommandFrame::Matches(const Line& line)
{
    return regexp_execute(pattern.get(), line.text) == 1;
}

bool CommandFrame::Prompting()
{
    return moduleState.confirmation || moduleState.debug;
}

bool CommandFrame::Debugging()
{
    return moduleState.debug;
}

void CommandFrame::Run(const char* args)
{
    std::string source = args != nullptr ? args : "";
    NextToken(source, fileName, false);
    NextToken(source, searchText, true);
    if (takesThirdText) {
        NextToken(source, thirdText, true);
    }
    if (moduleState.noEscape) {
        searchText = EscapeForLiteral(searchText);
    }
    pattern = regexp_compile(searchText.c_str());

    LineReader reader;
    if (reader.Open(fileName)) {
        if (!WriteBack(reader)) {
            // The changes of this run are lost, and the search may not
            // have got to the end: this is all the run can truly say.
            WarnUser("The changes couldn't be saved to the file\n\n" + fileName +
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
    if (!replacement.Begin(fileName.c_str())) {
        return false;
    }
    LineList lines(replacement);
    stopped = false;
    Line line;
    // A write that failed makes every later decision moot, so the user is
    // not asked about them.
    while (!lines.Failed() && reader.Next(line)) {
        Decide(line, lines);
    }
    const bool complete = !reader.Failed();
    reader.Close();
    return lines.Finish() && complete && replacement.Commit();
}
