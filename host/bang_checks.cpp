// The checks of one bang's arguments, for galdric check and --explain.
#include "host/bang_checks.h"

#include "commands/argument_cuts.h"
#include "commands/text_encoding.h"
#include "platform/code_page.h"
#include "regexp/regexp.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

// The theme's variables, for a Save-variable without a value.
class ThemeVariables : public ShellVariables {
public:
    explicit ThemeVariables(const VariableLookup& lookup) : lookup(lookup) {}

    std::string Expand(const std::string& text) override { return ExpandVariables(text, lookup).text; }

private:
    const VariableLookup& lookup;
};

// The bang's tokens as the command cuts them, and how to find a byte of
// one in the text as written.
class ReadBang {
public:
    ReadBang(const CommandRow& row, const Expansion& expanded, std::size_t writtenSize)
        : expanded(expanded), writtenSize(writtenSize)
    {
        CutTokens(row.arguments, expanded.text.c_str(), &tokens, &ignored);
    }

    // Where byte index of token stands in the text as written.
    std::size_t At(std::size_t token, std::size_t index) const
    {
        const CutToken& cut = tokens[token];
        std::size_t pos = cut.start;
        for (std::size_t i = 0; i < index && i < cut.fromEscape.size(); ++i) {
            pos += cut.fromEscape[i] ? 2 : 1;
        }
        return Written(pos);
    }

    // Where byte pos of the expanded text stands in the text as written.
    std::size_t Written(std::size_t pos) const
    {
        return pos < expanded.text.size() ? expanded.Origin(pos) : writtenSize;
    }

    std::vector<CutToken> tokens;
    std::string ignored;
    const Expansion& expanded;
    const std::size_t writtenSize;
};

bool IsRelative(const std::string& name)
{
    if (name.empty()) {
        return false;
    }
    if (name[0] == '/' || name[0] == '\\') {
        return false;
    }
    const bool drive = name.size() >= 3 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' &&
                       (name[2] == '\\' || name[2] == '/');
    return !drive;
}

// Whether the byte at pos follows an odd run of backslashes, which takes
// it as it is.
bool Escaped(const std::string& text, std::size_t pos)
{
    std::size_t backslashes = 0;
    while (pos > backslashes && text[pos - backslashes - 1] == '\\') {
        ++backslashes;
    }
    return backslashes % 2 == 1;
}

std::string Quoted(const std::string& text)
{
    return "'" + text + "'";
}

// The lines of a file as the commands see them: without the line end, up
// to the first NUL.
bool ReadLines(const std::string& path, std::vector<std::string>& lines)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line.c_str());
    }
    return true;
}

// The first word of a line, after any blanks and TABs.
std::string FirstWord(const std::string& line)
{
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos) {
        return "";
    }
    const std::size_t end = line.find_first_of(" \t", start);
    return line.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void CheckFile(const CommandRow& row, const ReadBang& bang, std::vector<BangFinding>& findings)
{
    const std::string& name = bang.tokens[0].text;
    const std::size_t at = bang.At(0, 0);
    if (!name.empty() && name[0] == '"') {
        findings.push_back({at, "quoted-file-name",
                            "the file name " + Quoted(name) + " begins with '\"', which becomes part of the name",
                            "quote a name that holds blanks with @...@"});
        return;
    }
    if (IsRelative(name)) {
        findings.push_back({at, "relative-file-name",
                            "the file name " + Quoted(name) +
                                " is relative: it resolves against the shell's folder, not the theme's",
                            "begin it with $ThemeDir$ or another full path"});
        return;
    }
    struct stat info;
    if (stat(name.c_str(), &info) != 0) {
        if (HasRole(row.arguments, TokenRole::SearchText) || HasRole(row.arguments, TokenRole::VariableName)) {
            findings.push_back({at, "missing-file", "the file " + Quoted(name) + " does not exist",
                                "only !GaldAppend creates a file; the other bangs find no line in a missing one"});
        }
        return;
    }
    if (!S_ISREG(info.st_mode)) {
        findings.push_back({at, "not-regular-file",
                            Quoted(name) + " is not a regular file: the module refuses to edit it",
                            "name a text file"});
        return;
    }
    std::ifstream file(name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (const std::string refusal = EncodingRefusal(bytes.data(), bytes.size()); !refusal.empty()) {
        findings.push_back({at, "refused-encoding", "the module refuses to edit " + Quoted(name) + ": " + refusal,
                            "save the file again as whole UTF-16, or as UTF-8"});
    }
}

void CheckSearchText(const CommandRow& row, const ReadBang& bang, const ThemeFacts& theme,
                     std::vector<BangFinding>& findings)
{
    const std::string& search = bang.tokens[1].text;
    const PatternFacts pattern = CompileSearchText(search);
    if (!pattern.compiles) {
        findings.push_back({bang.At(1, 0), "pattern-error",
                            "the search text " + Quoted(search) + " does not compile: " + pattern.error,
                            "no line matches it; the patterns are in section 6 of Galdric.txt"});
        return;
    }
    if (!search.empty() && search.back() == '$' && !Escaped(search, search.size() - 1)) {
        findings.push_back({bang.At(1, search.size() - 1), "dollar-at-end",
                            "'$' at the end of the search text matches a '$', not the end of the line",
                            "the end of the line is '_'"});
    }
    for (std::size_t i = 0; i + 1 < search.size(); ++i) {
        if (search[i] == '\\' && !Escaped(search, i) && std::isalpha(static_cast<unsigned char>(search[i + 1]))) {
            findings.push_back({bang.At(1, i), "backslash-path",
                                Quoted(search.substr(i, 2)) + " in the search text matches " +
                                    Quoted(search.substr(i + 1, 1)) +
                                    " alone: a backslash takes the next character as it is",
                                "write \\\\ for a backslash, as in C:\\\\Themes"});
            break;
        }
    }
    if (!HasRole(row.arguments, TokenRole::Template) || !ExpandsTemplate(EditSettings{false, false, theme.noEscape})) {
        return;
    }
    const std::string& text = bang.tokens[2].text;
    const int groups = pattern.groups;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&') {
            findings.push_back({bang.At(2, i), "ampersand-in-template",
                                "'&' in the template stands for the whole match",
                                "write \\& for an '&' of its own"});
        } else if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            if (next >= '1' && next <= '9' && next - '0' > groups) {
                findings.push_back({bang.At(2, i), "missing-group",
                                    Quoted(text.substr(i, 2)) + " refers to group " + std::string(1, next) +
                                        ", but the search text has " + std::to_string(groups) +
                                        (groups == 1 ? " group" : " groups"),
                                    "a group is a part of the search text in ( ); a missing one gives nothing"});
            }
            ++i;
        }
    }
}

void CheckSaveVariable(const ReadBang& bang, const ThemeFacts& theme, std::vector<BangFinding>& findings)
{
    const std::string& name = bang.tokens[1].text;
    const std::string& value = bang.tokens[2].text;
    std::string ignored;
    if (value.empty() && !name.empty() && !theme.defined(name, ignored)) {
        findings.push_back({bang.At(1, 0), "undefined-variable",
                            "the variable " + Quoted(name) + " is defined nowhere and the bang gives no value: it writes " +
                                Quoted(name + " \"\""),
                            "define it in the theme, or give the value after the name"});
    }
    std::vector<std::string> lines;
    if (name.empty() || IsRelative(bang.tokens[0].text) || !ReadLines(bang.tokens[0].text, lines)) {
        return;
    }
    ThemeVariables variables(theme.defined);
    const EditRequest edit = SaveVariableEdit(bang.expanded.text.c_str(), variables);
    const ShellPattern shell = ShellSearchPattern(edit.searchText);
    const RegexpPtr pattern = regexp_compile(shell.text.c_str(), nullptr, shell.flags);
    std::size_t first = lines.size();
    std::size_t setting = lines.size();
    for (std::size_t i = 0; i < lines.size() && setting == lines.size(); ++i) {
        const std::string line = shell.utf8 ? AnsiToUtf8(lines[i]) : lines[i];
        if (first == lines.size() && regexp_execute(pattern.get(), line.c_str()) == 1) {
            first = i;
        }
        if (SameVariableName(FirstWord(lines[i]), name)) {
            setting = i;
        }
    }
    if (first < setting && setting < lines.size()) {
        findings.push_back({bang.At(1, 0), "name-before-setting",
                            "line " + std::to_string(first + 1) + " of " + bang.tokens[0].text + " holds " +
                                Quoted(name) + " before its setting on line " + std::to_string(setting + 1) +
                                ": the bang rewrites line " + std::to_string(first + 1),
                            "the first line that holds the name is rewritten, a comment too; reword it or move the "
                            "setting up"});
    }
}

} // namespace

PatternFacts CompileSearchText(const std::string& text)
{
    PatternFacts facts;
    const ShellPattern shell = ShellSearchPattern(text);
    const RegexpPtr record = regexp_compile(shell.text.c_str(), &facts.error, shell.flags);
    if (record == nullptr) {
        return facts;
    }
    facts.compiles = true;
    facts.programSize = regexp_program_size(record.get());
    facts.groups = regexp_group_count(record.get());
    facts.startChar = record->start_char;
    facts.anchored = record->anchored != 0;
    if (record->must_text != nullptr) {
        facts.hasRequiredText = true;
        facts.requiredText.assign(record->must_text, static_cast<std::size_t>(record->must_length));
    }
    return facts;
}

std::vector<BangFinding> CheckBang(const CommandRow& row, const std::string& written, const Expansion& expanded,
                                   const ThemeFacts& theme)
{
    std::vector<BangFinding> findings;
    if (row.arguments.count == 0) {
        return findings;
    }
    const ReadBang bang(row, expanded, written.size());
    const std::size_t ignoredAt = bang.ignored.find_first_not_of(' ');
    if (ignoredAt != std::string::npos) {
        const std::string ignored = bang.ignored.substr(ignoredAt);
        findings.push_back({bang.Written(expanded.text.size() - bang.ignored.size() + ignoredAt), "ignored-text",
                            "the command ignores " + Quoted(ignored) + " after its last argument",
                            "quote a text that holds blanks with @...@"});
    }
    if (NamesFile(row)) {
        CheckFile(row, bang, findings);
    }
    if (HasRole(row.arguments, TokenRole::VariableName)) {
        CheckSaveVariable(bang, theme, findings);
    } else if (HasRole(row.arguments, TokenRole::SearchText) && !theme.noEscape) {
        CheckSearchText(row, bang, theme, findings);
    }
    return findings;
}

bool CheckCommentCut(const std::string& line, std::size_t argsStart, std::size_t cut, BangFinding& finding)
{
    if (cut == std::string::npos || cut < argsStart) {
        return false;
    }
    const std::string args = line.substr(argsStart, cut - argsStart);
    std::size_t quotes = 0;
    for (const char c : args) {
        quotes += c == '@' ? 1 : 0;
    }
    const bool inToken = cut > 0 && line[cut - 1] != ' ' && line[cut - 1] != '\t';
    if (!inToken && quotes % 2 == 0) {
        return false;
    }
    const std::size_t first = args.find_first_not_of(" \t");
    const std::string kept = first == std::string::npos ? "" : args.substr(first, args.find_last_not_of(" \t") - first + 1);
    finding = {cut, "shell-comment",
               "the shell cuts the line at this ';': the bang gets only " + Quoted(kept),
               "write \\~ for a ';' in a search text or a text"};
    return true;
}

std::vector<BangFinding> CheckExpansion(const Expansion& expanded)
{
    std::vector<BangFinding> findings;
    for (const std::size_t at : expanded.unclosed) {
        findings.push_back({at, "unclosed-dollar",
                            "a '$' with no closing '$': the shell drops it and the rest of the text",
                            "write $$ for a '$' of its own"});
    }
    return findings;
}
