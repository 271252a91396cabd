// The checks of one bang's arguments, for galdric check and --explain.
#include "host/bang_checks.h"

#include "commands/argument_cuts.h"
#include "commands/text_encoding.h"
#include "platform/code_page.h"
#include "regexp/regexp.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace {

// The theme's variables, for a Save-variable without a value.
class ThemeVariables : public ShellVariables {
public:
    // Only a reference to the lookup is kept, so the lookup must outlive this object.
    // CheckSaveVariable passes the theme's own, which stays alive for the whole check.
    explicit ThemeVariables(const VariableLookup& lookup) : lookup(lookup) {}

    // Hands back the text alone; the positions and the undefined names that ExpandVariables also
    // gives are dropped here.
    std::string Expand(const std::string& text) override { return ExpandVariables(text, lookup).text; }

private:
    const VariableLookup& lookup;
};

// The bang's tokens as the command cuts them, and how to find a byte of
// one in the text as written.
class ReadBang {
public:
    // Cuts the same shape twice, once from the text after the shell's expansion and once from the
    // text as typed, so a check can tell what the bang gets from what its author wrote. The row,
    // the text and the expansion are held by reference and must outlive this object.
    ReadBang(const CommandRow& row, const std::string& written, const Expansion& expanded)
        : row(row), written(written), expanded(expanded), writtenSize(written.size())
    {
        CutTokens(row.arguments, expanded.text.c_str(), &tokens, &ignored);
        CutTokens(row.arguments, written.c_str(), &writtenTokens);
    }

    // Where token ends in the expanded text: just past its last byte.
    std::size_t End(std::size_t token) const
    {
        // fromEscape has one flag for each byte of the token, and a byte that came from an escape
        // took two characters in the text. A token that starts at 5 and has three bytes, the
        // second from an escape, ends at 5 + 1 + 2 + 1 = 9.
        const CutToken& cut = tokens[token];
        std::size_t pos = cut.start;
        for (const bool escape : cut.fromEscape) {
            pos += escape ? 2 : 1;
        }
        return pos;
    }

    // Whether the token was quoted with "@" in the expanded text.
    bool Quoted(std::size_t token) const
    {
        // A quoted token starts after its opening "@", so the "@" is the byte before it. The start
        // may equal the text's size, for an empty token at the end, and start - 1 is still a valid
        // index then.
        const std::size_t start = tokens[token].start;
        return start > 0 && start <= expanded.text.size() && expanded.text[start - 1] == '@';
    }

    // The index of the token of the role; the shape has it.
    std::size_t Of(TokenRole role) const
    {
        // Gives row.arguments.count when no token has the role, which is no valid index. Callers
        // therefore ask HasRole first.
        std::size_t i = 0;
        while (i < row.arguments.count && row.arguments.tokens[i].role != role) {
            ++i;
        }
        return i;
    }

    // Where byte index of token stands in the text as written.
    std::size_t At(std::size_t token, std::size_t index) const
    {
        // Walks the token like End, but stops after index bytes and then maps the position back to
        // the written text. An index past the last byte gives the token's end, and index 0 gives
        // its start, which also works for an empty token.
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
        // The end of the expanded text has no byte with an origin, so it maps to the end of the
        // written text. A finding about an argument that was left out points there.
        return pos < expanded.text.size() ? expanded.Origin(pos) : writtenSize;
    }

    // Role and token share an index: tokens[i] fills the role in row.arguments.tokens[i].
    const CommandRow& row;
    const std::string& written;
    std::vector<CutToken> tokens;
    // The tokens as the text is written, before the shell's expansion.
    std::vector<CutToken> writtenTokens;
    // The tail of the expanded text after the last argument, blanks included. CheckBang subtracts
    // its length from the text's length to find where it begins, so it must stay untrimmed.
    std::string ignored;
    const Expansion& expanded;
    const std::size_t writtenSize;
};

} // namespace

// Tells whether a file name depends on a current folder. A leading slash or backslash makes it
// full, and so does a drive with a separator, as in "C:\x". "C:x" counts as relative, since it
// depends on the drive's current folder. An empty name is not relative, so callers must handle it
// apart.
bool IsRelativePath(const std::string& name)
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

namespace {

// Whether the byte at pos follows an odd run of backslashes, which takes
// it as it is.
bool Escaped(const std::string& text, std::size_t pos)
{
    // Counts the backslashes just before pos; the bound on pos keeps the index from running below
    // 0. In "a\$" the "$" has one before it and is escaped. In "a\\$" there are two, which pair
    // up, and the "$" stands on its own.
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
// to the first NUL; a file that declares its encoding by a mark gives its
// lines as UTF-8, without the mark. False when it cannot be read, or the
// commands refuse it.
bool ReadLines(const std::string& path, std::vector<std::string>& lines, TextEncoding& encoding)
{
    // Opened in binary so that the marks, the NUL bytes and the carriage returns arrive as they
    // are in the file; the code below deals with each of them.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    encoding = EncodingOf(bytes.data(), bytes.size());
    if (!EncodingRefusal(bytes.data(), bytes.size()).empty()) {
        return false;
    }
    // The mark is taken off before the split, or it would become part of the first line and hide
    // that line's first word. The refusal DecodeUtf16 may give is not read, because a file that
    // EncodingRefusal objects to has already returned false.
    const std::string mark = MarkOf(encoding);
    if (IsUtf16(encoding)) {
        std::string decoded;
        std::string refusal;
        DecodeUtf16(bytes.data() + mark.size(), bytes.size() - mark.size(), encoding == TextEncoding::Utf16Be,
                    mark.size(), decoded, refusal);
        bytes = decoded;
    } else {
        bytes.erase(0, mark.size());
    }
    // A last line without a line end still counts, because npos is cut down to the size. A line
    // end at the very end adds no empty line: "a\r\n\nb\n" gives "a", "" and "b".
    for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Passing c_str() makes the copy stop at the first NUL; pushing the string itself would
        // keep the bytes after it.
        lines.push_back(line.c_str());
        start = end + 1;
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

// Gives at most one finding, since each step returns once it has spoken and the later ones rely on
// the earlier: a full name, then a file that exists, then a regular one, and only then its bytes.
// The row must name a file, as its first token.
void CheckFile(const CommandRow& row, const ReadBang& bang, std::vector<BangFinding>& findings)
{
    const std::string& name = bang.tokens[0].text;
    const std::size_t at = bang.At(0, 0);
    // Must come before the test for a relative name: a name that begins with a quote has no
    // leading slash or drive, so it would be reported as relative and the real cause would be
    // lost.
    if (!name.empty() && name[0] == '"') {
        findings.push_back({at, "quoted-file-name",
                            "the file name " + Quoted(name) + " begins with '\"', which becomes part of the name",
                            "quote a name that holds blanks with @...@"});
        return;
    }
    if (IsRelativePath(name)) {
        findings.push_back({at, "relative-file-name",
                            "the file name " + Quoted(name) +
                                " is relative: it resolves against the shell's folder, not the theme's",
                            "begin it with $ThemeDir$ or another full path"});
        return;
    }
    struct stat info;
    // An empty name gets this far too, because IsRelativePath is false for it, and stat fails on
    // it.
    if (stat(name.c_str(), &info) != 0) {
        // Only bangs that look for a line need the file to be there; a row with neither role
        // passes in silence.
        if (HasRole(row.arguments, TokenRole::SearchText) || HasRole(row.arguments, TokenRole::VariableName)) {
            findings.push_back({at, "missing-file", "the file " + Quoted(name) + " does not exist",
                                "only !GaldAppend creates a file; the other bangs find no line in a missing one"});
        }
        return;
    }
    // Asked before the file is opened, since opening a named pipe for reading could wait for a
    // writer. stat follows symbolic links, so a link to a regular file passes.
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

// What a letter after a backslash means in the dialects authors know from
// elsewhere, where it is a class or a control character; in this one the
// backslash takes the letter as it is.
struct ForeignEscape {
    // The letter after the backslash; case counts, since "d" and "D" have opposite meanings.
    char letter;
    // The two texts complete one sentence of advice, "for a digit write [0-9]", so they must read
    // well after "for" and "write".
    const char* meant;
    const char* write;
};
// A letter missing from this table is taken by CheckPatternCharacters for part of a path instead,
// so adding or removing a row also moves that letter from one finding to the other.
constexpr ForeignEscape FOREIGN_ESCAPES[] = {
    {'d', "a digit", "[0-9]"},
    {'D', "a character other than a digit", "[^0-9]"},
    {'w', "a word character", "[a-zA-Z0-9_]"},
    {'W', "a character other than a word character", "[^a-zA-Z0-9_]"},
    {'s', "a blank or a TAB", "a set of a blank and a TAB typed as it is"},
    {'S', "a character other than a blank", "[^ ] (a TAB typed as it is beside the blank)"},
    {'t', "a TAB", "the TAB itself"},
    {'b', "a word boundary", "nothing of the kind: match the characters around it"},
};

// Where a set that opens at pos ("[") closes, past its "]"; a "]" right
// after the "[" or "[^" is one of its members.
std::size_t SetEnd(const std::string& text, std::size_t pos)
{
    // In "[]a]b" the first "]" at 1 is a member, so the search starts at 2, finds the one at 3 and
    // returns 4. A set that never closes gives the text's size, which ends the caller's walk.
    std::size_t i = pos + 1;
    if (i < text.size() && text[i] == '^') {
        ++i;
    }
    if (i < text.size() && text[i] == ']') {
        ++i;
    }
    const std::size_t close = text.find(']', i);
    return close == std::string::npos ? text.size() : close + 1;
}

// A "_" ends the line: anything after it that must take a character can
// never match. What may follow it: the end of an alternative or a group,
// a repeat of the anchor itself, or another anchor.
bool EndsThePattern(char next)
{
    return next == '|' || next == ')' || next == '*' || next == '?' || next == '+' || next == '_';
}

// Walks a search text that has already compiled, looking for characters that are valid but
// unlikely to do what the author expects. Sets are skipped whole, because "_" and the backslash
// escapes reported here are only looked for outside them.
void CheckPatternCharacters(const ReadBang& bang, std::size_t token, std::vector<BangFinding>& findings)
{
    const std::string& search = bang.tokens[token].text;
    // A path such as "C:\Games\Foo" has a backslash before each folder, and one finding explains
    // them all. The escapes of the table are reported each time, since each needs its own
    // replacement.
    bool pathReported = false;
    for (std::size_t i = 0; i < search.size(); ++i) {
        if (search[i] == '[') {
            // One less than the set's end, because the loop's own increment then moves to the byte
            // after the "]".
            i = SetEnd(search, i) - 1;
            continue;
        }
        // A "_" as the last byte is the ordinary anchor and passes. In "a_b" the "_" is followed
        // by "b" and is reported, while "a_|b" passes because the "|" begins another alternative.
        if (search[i] == '_' && i + 1 < search.size() && !EndsThePattern(search[i + 1])) {
            findings.push_back({bang.At(token, i), "end-anchor-inside",
                                "'_' is the end of the line, so the pattern after it, " +
                                    Quoted(search.substr(i + 1)) + ", never matches",
                                "write \\_ for a '_' of its own"});
            continue;
        }
        if (search[i] != '\\' || i + 1 >= search.size()) {
            continue;
        }
        const char next = search[i + 1];
        // Steps over the taken character so that it isn't read again on its own: the "_" of "\_"
        // is no anchor, the "[" of "\[" opens no set, and in "\\d" the second backslash doesn't
        // pair with the "d". From here on the backslash stands at i - 1.
        ++i;
        if (!std::isalpha(static_cast<unsigned char>(next))) {
            continue;
        }
        // The table goes first, so the letter alone decides the advice: "C:\Games" has a "G",
        // which is not listed, and gets the hint about paths, while "C:\docs" has a listed "d" and
        // gets the hint about classes.
        const ForeignEscape* foreign = nullptr;
        for (const ForeignEscape& escape : FOREIGN_ESCAPES) {
            foreign = escape.letter == next ? &escape : foreign;
        }
        if (foreign != nullptr) {
            findings.push_back({bang.At(token, i - 1), "no-such-class",
                                Quoted(search.substr(i - 1, 2)) + " matches " + Quoted(std::string(1, next)) +
                                    " alone: this dialect has no classes, a backslash takes the next character as it is",
                                std::string("for ") + foreign->meant + " write " + foreign->write});
        } else if (!pathReported) {
            pathReported = true;
            findings.push_back({bang.At(token, i - 1), "backslash-path",
                                Quoted(search.substr(i - 1, 2)) + " in the search text matches " +
                                    Quoted(std::string(1, next)) + " alone: a backslash takes the next character as it is",
                                "write \\\\ for a backslash, as in C:\\\\Themes"});
        }
    }
}

// Needs a row with a search text that isn't empty, and a theme that reads it as a pattern;
// CheckBang sees to both. The pattern is compiled first because the later steps need it: a broken
// pattern gets one finding and nothing more, and the group count is what the template is measured
// against.
void CheckSearchText(const CommandRow& row, const ReadBang& bang, const ThemeFacts& theme,
                     std::vector<BangFinding>& findings)
{
    const std::size_t token = bang.Of(TokenRole::SearchText);
    const std::string& search = bang.tokens[token].text;
    const PatternFacts pattern = CompileSearchText(search);
    if (!pattern.compiles) {
        findings.push_back({bang.At(token, 0), "pattern-error",
                            "the search text " + Quoted(search) + " does not compile: " + pattern.error,
                            "no line matches it; the patterns are in section 6 of Galdric.txt"});
        return;
    }
    // The escape test keeps a literal "\$" quiet, while "\\$" is reported, as its backslashes pair
    // up and leave the "$" bare.
    if (!search.empty() && search.back() == '$' && !Escaped(search, search.size() - 1)) {
        findings.push_back({bang.At(token, search.size() - 1), "dollar-at-end",
                            "'$' at the end of the search text matches a '$', not the end of the line",
                            "the end of the line is '_'"});
    }
    CheckPatternCharacters(bang, token, findings);
    // Without a template there is nothing left to look at, and when the settings leave the
    // template unexpanded, "&" and "\1" are plain text in it.
    if (!HasRole(row.arguments, TokenRole::Template) || !ExpandsTemplate(EditSettings{false, false, theme.noEscape})) {
        return;
    }
    const std::size_t templateToken = bang.Of(TokenRole::Template);
    const std::string& text = bang.tokens[templateToken].text;
    const int groups = pattern.groups;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An "&" between blanks reads as the word "and"; anywhere else it
        // is most likely meant for the match.
        if (text[i] == '&' && i > 0 && text[i - 1] == ' ' && i + 1 < text.size() && text[i + 1] == ' ') {
            findings.push_back({bang.At(templateToken, i), "ampersand-in-template",
                                "'&' in the template stands for the whole match, not for the word 'and'",
                                "write \\& for an '&' of its own"});
        } else if (text[i] == '\\' && i + 1 < text.size()) {
            const char next = text[i + 1];
            // One digit is read, so "\12" is group 1 followed by a "2". With one group in the
            // search text, "\2" gives 2 > 1 and is reported, while "\1" passes. "\0" is not looked
            // at.
            if (next >= '1' && next <= '9' && next - '0' > groups) {
                findings.push_back({bang.At(templateToken, i), "missing-group",
                                    Quoted(text.substr(i, 2)) + " refers to group " + std::string(1, next) +
                                        ", but the search text has " + std::to_string(groups) +
                                        (groups == 1 ? " group" : " groups"),
                                    "a group is a part of the search text in ( ); a missing one gives nothing"});
            }
            // Skips the character after the backslash, so that an escaped "&" is not taken for the
            // match and the second of two backslashes starts no group reference.
            ++i;
        }
    }
}

// Relies on the order file, name, value in tokens 0 to 2. First it asks whether a bang without a
// value has a variable to read one from. Then it plays the bang's search over the file's present
// lines, to tell which line would be rewritten.
void CheckSaveVariable(const ReadBang& bang, const ThemeFacts& theme, std::vector<BangFinding>& findings)
{
    const std::string& name = bang.tokens[1].text;
    const std::string& value = bang.tokens[2].text;
    std::string ignored;
    // Only whether the variable is defined matters here; the value that comes back is not used.
    if (value.empty() && !name.empty() && !theme.defined(name, ignored)) {
        findings.push_back({bang.At(1, 0), "undefined-variable",
                            "the variable " + Quoted(name) + " is defined nowhere and the bang gives no value: it writes " +
                                Quoted(name + " \"\""),
                            "define it in the theme, or give the value after the name"});
    }
    std::vector<std::string> lines;
    TextEncoding encoding = TextEncoding::Bytes;
    // Returns quietly, because CheckEmptyTokens and CheckFile have already run and have reported
    // an empty or a relative name.
    if (name.empty() || IsRelativePath(bang.tokens[0].text) || !ReadLines(bang.tokens[0].text, lines, encoding)) {
        return;
    }
    ThemeVariables variables(theme.defined);
    // Built from the expanded text by SaveVariableEdit, so the search text used below is the
    // edit's own and not a second version of it made here.
    const EditRequest edit = SaveVariableEdit(bang.expanded.text.c_str(), variables);
    // A file with a mark has its lines in UTF-8 already, and gets the
    // search text the commands make for it.
    const bool marked = TakesUtf8(encoding);
    const ShellPattern shell = marked ? ShellPattern{edit.utf8SearchText, PatternFlagsFor(encoding), false}
                                      : ShellSearchPattern(edit.searchText);
    const RegexpPtr pattern = regexp_compile(shell.text.c_str(), nullptr, shell.flags);
    // For both indexes the number of lines stands for "not found", which keeps the comparisons
    // after the loop simple.
    std::size_t first = lines.size();
    std::size_t setting = lines.size();
    for (std::size_t i = 0; i < lines.size() && setting == lines.size(); ++i) {
        // The pattern and the line must be in the same encoding. The first word below is compared
        // in the file's own form, so it uses the line before this conversion.
        const std::string line = shell.utf8 ? AnsiToUtf8(lines[i]) : lines[i];
        if (first == lines.size() && regexp_execute(pattern.get(), line.c_str()) == 1) {
            first = i;
        }
        if (SameVariableName(FirstWord(lines[i]), name)) {
            setting = i;
        }
    }
    // The second half rules out a file where no line sets the variable, for which setting is still
    // the number of lines.
    if (first < setting && setting < lines.size()) {
        findings.push_back({bang.At(1, 0), "name-before-setting",
                            "line " + std::to_string(first + 1) + " of " + bang.tokens[0].text + " holds " +
                                Quoted(name) + " before its setting on line " + std::to_string(setting + 1) +
                                ": the bang rewrites line " + std::to_string(first + 1),
                            "the first line that holds the name is rewritten, a comment too; reword it or move the "
                            "setting up"});
    } else if (first == lines.size()) {
        findings.push_back({bang.At(1, 0), "name-not-in-file",
                            "no line of " + bang.tokens[0].text + " holds " + Quoted(name) +
                                ": the bang finds nothing to rewrite and warns when it runs",
                            "add a line " + Quoted(name + " value") + " to the file: the bang rewrites a line, it adds none"});
    }
}

} // namespace

// Compiles the text the same way for each caller and copies out what they need. When it fails,
// only the error is filled in and the other facts keep their defaults.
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
        // Copied by length into the facts, so that they don't depend on the compiled record after
        // the return.
        facts.requiredText.assign(record->must_text, static_cast<std::size_t>(record->must_length));
    }
    return facts;
}

namespace {

// The variable a token written as "$Name$" names, or empty.
std::string VariableWritten(const CutToken& token)
{
    // The next "$" after the first must be the last byte, so exactly one variable fills the token.
    // "$A$" gives "A"; "$$" is too short, and "$A$B$" has a "$" in between, so both give an empty
    // name.
    const std::string& text = token.text;
    if (text.size() < 3 || text.front() != '$' || text.back() != '$' || text.find('$', 1) != text.size() - 1) {
        return "";
    }
    return text.substr(1, text.size() - 2);
}

// Makes names comparable without regard to case. The cast matters because tolower is undefined for
// a negative char.
std::string Lowered(const std::string& text)
{
    std::string lowered = text;
    for (char& c : lowered) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lowered;
}

} // namespace

// Asking also records: the call puts the name in the theme's set, so a second call for it, in
// whatever case, gives false. Without a set nothing is remembered and each use counts as the
// first.
bool FirstUse(const ThemeFacts& theme, const std::string& variable)
{
    return theme.reported == nullptr || theme.reported->insert(Lowered(variable)).second;
}

// CheckVariables looks for the words " is defined nowhere" in this message to insert a remark
// before them. If the wording changes here, it must change there too, or the insertion throws for
// want of a position.
BangFinding UndefinedVariable(const std::string& variable, std::size_t at, const std::string& effect)
{
    return {at, "undefined-variable", "the variable " + Quoted(variable) + " is defined nowhere: " + effect,
            "define it in the theme, or correct its name; the shell defines $LiteStepDir$, $ThemeDir$ and the like "
            "itself: give those with --set " +
                variable + "=VALUE"};
}

namespace {

// What a bang whose text is not what its author wrote would make of it.
// Each of these findings explains the bang's other oddities, so a bang
// that has one gets no other (a missing --set gives one finding, not one
// for every check its empty file name would fail). True when one was
// found.
bool CheckVariables(const CommandRow& row, const ReadBang& bang, const ThemeFacts& theme,
                    std::vector<BangFinding>& findings)
{
    // Looks at the written tokens, since the "$" signs are gone after the expansion. With Width
    // set to 10, a name typed as "$Width$" reaches the bang as "10", and the finding says that
    // this is what it looks for.
    if (HasRole(row.arguments, TokenRole::VariableName) && bang.writtenTokens.size() > 1) {
        const CutToken& nameToken = bang.writtenTokens[1];
        if (const std::string variable = VariableWritten(nameToken); !variable.empty()) {
            const std::string& got = bang.tokens[1].text;
            findings.push_back({nameToken.start, "variable-as-name",
                                "the name is written as " + Quoted(nameToken.text) +
                                    ": the shell puts the variable's value there, so the bang " +
                                    (got.empty() ? std::string("gets no name") : "looks for " + Quoted(got)),
                                "write the name without $: " + variable});
            // Called for its effect: the variable counts as reported, so that a later bang doesn't
            // bring it up again.
            FirstUse(theme, variable);
            return true;
        }
    }
    bool found = false;
    for (std::size_t i = 0; i < bang.expanded.undefined.size(); ++i) {
        const std::string& variable = bang.expanded.undefined[i];
        // Set before the test for a first use. A variable reported at an earlier bang adds no
        // finding here, but it still spoils this bang's text, so the result must be true to hold
        // back the other checks.
        found = true;
        if (!FirstUse(theme, variable)) {
            continue;
        }
        const std::size_t at = bang.expanded.undefinedAt[i];
        // True for a bang such as "file Width $Width$", where the value is the variable being
        // saved. The third written token must begin where the undefined variable stands, and must
        // name the same variable as the second, whatever the case.
        const bool ownValue = HasRole(row.arguments, TokenRole::Value) && bang.writtenTokens.size() > 2 &&
                              bang.writtenTokens[2].start == at &&
                              Lowered(VariableWritten(bang.writtenTokens[2])) == Lowered(bang.tokens[1].text);
        if (ownValue) {
            findings.push_back({at, "undefined-variable",
                                "the variable " + Quoted(variable) + " is defined nowhere in the theme: the shell puts "
                                "nothing in place of " + Quoted("$" + variable + "$") + ", the value the bang writes",
                                "drop the $...$: without a value the bang reads the variable itself when it runs"});
            continue;
        }
        std::string effect = "the shell puts nothing in its place";
        // Names one consequence at most, the first that fits, by looking at what the expansion
        // left in the token concerned.
        if (HasRole(row.arguments, TokenRole::SearchText) && bang.tokens[bang.Of(TokenRole::SearchText)].text.empty()) {
            effect += ", so the search text is empty and matches every line";
        } else if (HasRole(row.arguments, TokenRole::VariableName) && bang.tokens[1].text.empty()) {
            effect += ", so the bang gets no variable name";
        } else if (NamesFile(row) && IsRelativePath(bang.tokens[0].text)) {
            effect += ", so the file name is " + Quoted(bang.tokens[0].text);
        }
        // A variable in the value of another is reported at the other's
        // use, which is where the author looks.
        const std::size_t close = bang.written.find('$', at + 1);
        // Cuts the "$...$" out of the written text, or takes the rest when no "$" closes it. Say
        // "$Font$" is typed and its value uses an undefined "$Face$": the cut gives "$Font$",
        // which differs from "$Face$", so the message adds that the variable is in the value of
        // "$Font$".
        const std::string used = bang.written.substr(at, close == std::string::npos ? close : close - at + 1);
        const std::string where = used == "$" + variable + "$" ? "" : " (in the value of " + Quoted(used) + ")";
        BangFinding finding = UndefinedVariable(variable, at, effect);
        finding.message.insert(finding.message.find(" is defined nowhere"), where);
        findings.push_back(finding);
    }
    return found;
}

// A TAB typed between arguments: only a blank separates them.
bool CheckTabs(const ReadBang& bang, std::vector<BangFinding>& findings)
{
    // Works on the written tokens, so a TAB that comes from a variable's value isn't taken for one
    // the author typed. For the same reason the quote is tested here on the written text, where
    // ReadBang::Quoted reads the expanded one.
    for (const CutToken& token : bang.writtenTokens) {
        const bool quoted = token.start > 0 && bang.written[token.start - 1] == '@';
        const std::size_t tab = token.text.find('\t');
        if (!quoted && tab != std::string::npos) {
            findings.push_back({token.start + tab, "tab-separator",
                                "a TAB separates no arguments: " + Quoted(token.text) + " is one token",
                                "separate the arguments with blanks"});
            return true;
        }
    }
    return false;
}

// A variable whose value holds a blank, in a token that is not quoted: the
// token ends at the blank.
bool CheckBlankInVariable(const ReadBang& bang, std::vector<BangFinding>& findings)
{
    const std::string& text = bang.expanded.text;
    for (std::size_t i = 0; i < bang.tokens.size(); ++i) {
        const std::size_t end = bang.End(i);
        // The last comparison tells a blank inside a value from a typed one: two bytes with the
        // same origin came from the same variable. With F set to "a b", "$F$ x" expands to "a b
        // x"; the first token ends at 1, and bytes 0 and 1 both come from the "$" at 0. The tests
        // before it keep end - 1 and end within the text.
        if (bang.Quoted(i) || bang.tokens[i].text.empty() || end == 0 || end >= text.size() || text[end] != ' ' ||
            bang.expanded.Origin(end) != bang.expanded.Origin(end - 1)) {
            continue;
        }
        const std::size_t at = bang.expanded.Origin(end);
        const std::size_t close = bang.written.find('$', at + 1);
        const std::string written = bang.written.substr(at, close - at + 1);
        findings.push_back({at, "blank-in-variable",
                            "the value of " + Quoted(written) + " holds a blank, which ends the " +
                                RoleName(bang.row.arguments.tokens[i].role) + " there: the bang gets " +
                                Quoted(bang.tokens[i].text),
                            "quote it with @...@: @" + written + "@"});
        return true;
    }
    return false;
}

// A text where the file name goes: the bang lacks its file, and the text
// meant for the next argument is taken as the file's name.
bool CheckMissingFile(const CommandRow& row, const ReadBang& bang, std::vector<BangFinding>& findings)
{
    // With fewer than two arguments, none could have slipped into the file's place.
    if (!NamesFile(row) || row.arguments.count < 2) {
        return false;
    }
    const std::string& file = bang.tokens[0].text;
    // Empty in both texts means that the author left the argument out; one that only the expansion
    // emptied doesn't count. A first token with a slash, backslash, dot or colon looks like a
    // file, so "settings.rc" passes and "Width" is reported.
    const bool lastMissing = bang.tokens[row.arguments.count - 1].text.empty() &&
                             bang.writtenTokens[row.arguments.count - 1].text.empty();
    if (file.empty() || !lastMissing || file.find_first_of("/\\.:") != std::string::npos) {
        return false;
    }
    findings.push_back({bang.At(0, 0), "missing-file-name",
                        Quoted(file) + " stands where the file name goes: the bang has no file, and takes its " +
                            RoleName(row.arguments.tokens[1].role) + " for one",
                        std::string("give the file first: ") + row.name + " $ThemeDir$settings.rc " + file});
    return true;
}

void CheckEmptyTokens(const CommandRow& row, const ReadBang& bang, std::vector<BangFinding>& findings)
{
    // A row with a variable name is left out, because its search text is made from that name,
    // which has its own test at the end.
    if (HasRole(row.arguments, TokenRole::SearchText) && !HasRole(row.arguments, TokenRole::VariableName)) {
        const std::size_t token = bang.Of(TokenRole::SearchText);
        if (bang.tokens[token].text.empty()) {
            // Placement decides first, then whether there is a template to write, and then the
            // scope: a row with no placement and no template that works on every match "deletes
            // every line".
            const std::string what = row.placement == Placement::Before  ? "puts its line before the first line"
                                     : row.placement == Placement::After ? "puts its line after the first line"
                                     : HasRole(row.arguments, TokenRole::Template)
                                         ? (row.scope == Scope::EveryMatch ? "rewrites every line" : "rewrites the first line")
                                         : (row.scope == Scope::EveryMatch ? "deletes every line" : "deletes the first line");
            findings.push_back({bang.At(token, 0), "empty-search-text",
                                "the search text is empty: it matches every line, so the bang " + what,
                                "give the text to look for after the file name; ^ and _ tie it to the line's start and end"});
            return;
        }
    }
    if (HasRole(row.arguments, TokenRole::Template)) {
        // An empty token alone can't tell "@@" from nothing, so the rest of the written text is
        // searched too. For "@@" the token starts after the first "@", and the second one is found
        // there; for a template left out, only blanks remain.
        const std::size_t token = bang.Of(TokenRole::Template);
        // "@@" asks for an empty line; a template left out is a mistake.
        if (bang.tokens[token].text.empty() && bang.writtenTokens[token].text.empty() &&
            bang.written.find_first_not_of(' ', bang.writtenTokens[token].start) == std::string::npos) {
            findings.push_back({bang.At(token, 0), "missing-template",
                                std::string("the bang gives no template: ") +
                                    (row.scope == Scope::EveryMatch ? "every matching line" : "the matching line") +
                                    " becomes an empty line",
                                "give the new line after the search text (& in it stands for the match); to remove "
                                "the line use !GaldDelete"});
        }
    }
    if (HasRole(row.arguments, TokenRole::VariableName) && bang.tokens[1].text.empty()) {
        findings.push_back({bang.At(1, 0), "missing-variable-name",
                            "the bang gives no variable name: the module refuses it, warns and leaves the file as it is",
                            "give the variable's name after the file name"});
    }
}

// An unclosed "$" right after a search text, which the shell drops: the
// author meant the end of the line.
bool EndsSearchText(const CommandRow& row, const ReadBang& bang, std::size_t at)
{
    // The "$" belongs to the search text when it stands right after its last byte: with "foo" at
    // 12 to 14, a "$" at 15 fits. An empty search text has no last byte to compare with.
    if (!HasRole(row.arguments, TokenRole::SearchText) || HasRole(row.arguments, TokenRole::VariableName)) {
        return false;
    }
    const std::size_t token = bang.Of(TokenRole::SearchText);
    const std::string& search = bang.tokens[token].text;
    return !search.empty() && bang.At(token, search.size() - 1) + 1 == at;
}

} // namespace

// Runs the checks from the most basic to the most detailed, so that one cause doesn't show up as
// several findings. Positions in the findings refer to the written text.
std::vector<BangFinding> CheckBang(const CommandRow& row, const std::string& written, const Expansion& expanded,
                                   const ThemeFacts& theme)
{
    std::vector<BangFinding> findings;
    // Returns before ReadBang is built, as there are no tokens to cut and the checks below index
    // them.
    if (row.arguments.count == 0) {
        if (const std::size_t words = written.find_first_not_of(' '); words != std::string::npos) {
            findings.push_back({words, "toggle-arguments",
                                std::string(row.name) + " takes no arguments: " + Quoted(written.substr(words)) +
                                    " means nothing to it",
                                "it only switches between patterns and plain search texts; remove the words after it"});
        }
        return findings;
    }
    const ReadBang bang(row, written, expanded);
    for (const std::size_t at : expanded.unclosed) {
        findings.push_back(EndsSearchText(row, bang, at)
                               ? BangFinding{at, "unclosed-dollar",
                                             "a '$' with no closing '$': the shell drops it, so the search text ends "
                                             "before it",
                                             "the end of the line is '_' ($$ would match a '$')"}
                               : BangFinding{at, "unclosed-dollar",
                                             "a '$' with no closing '$': the shell drops it and the rest of the text",
                                             "write $$ for a '$' of its own"});
    }
    // The order counts, since the first check that succeeds stops the rest and ends the function.
    // CheckVariables can return true without adding a finding, so an empty result here doesn't
    // mean that the bang's text was as its author wrote it.
    if (CheckVariables(row, bang, theme, findings) || CheckTabs(bang, findings) ||
        CheckBlankInVariable(bang, findings) || CheckMissingFile(row, bang, findings)) {
        return findings;
    }
    const std::size_t ignoredAt = bang.ignored.find_first_not_of(' ');
    if (ignoredAt != std::string::npos) {
        const std::string ignored = bang.ignored.substr(ignoredAt);
        // With 20 bytes of expanded text and " tail" ignored, the tail starts at 15 and its first
        // word at 16, which is then mapped back to the written text.
        const std::size_t start = expanded.text.size() - bang.ignored.size();
        // Text right after a closing "@": an "@" inside the quoted text
        // ended it early.
        const bool closedEarly = ignoredAt == 0 && start > 0 && expanded.text[start - 1] == '@';
        findings.push_back({bang.Written(start + ignoredAt), "ignored-text",
                            "the command ignores " + Quoted(ignored) + " after its last argument",
                            closedEarly ? "an '@' inside @...@ ends the quote: write \\@ for an '@' of its own"
                                        : "quote a text that holds blanks with @...@"});
    }
    if (NamesFile(row)) {
        CheckFile(row, bang, findings);
    }
    CheckEmptyTokens(row, bang, findings);
    if (HasRole(row.arguments, TokenRole::VariableName)) {
        // These two are kept apart because a variable's search text is not typed by the author, so
        // hints about its pattern would make no sense. An empty search text has been reported just
        // above, and with noEscape set the pattern hints are skipped.
        CheckSaveVariable(bang, theme, findings);
    } else if (HasRole(row.arguments, TokenRole::SearchText) && !theme.noEscape &&
               !bang.tokens[bang.Of(TokenRole::SearchText)].text.empty()) {
        CheckSearchText(row, bang, theme, findings);
    }
    return findings;
}

// Looks at a ";" that cuts a bang's line, at position cut, or npos when there is none. The finding
// is filled in only when the result is true.
bool CheckCommentCut(const std::string& line, std::size_t argsStart, std::size_t cut, BangFinding& finding)
{
    if (cut == std::string::npos || cut < argsStart) {
        return false;
    }
    const std::string args = line.substr(argsStart, cut - argsStart);
    std::size_t quotes = 0;
    // An odd number of "@" before the cut means that the ";" stands inside an open quote.
    for (const char c : args) {
        quotes += c == '@' ? 1 : 0;
    }
    const bool inToken = cut > 0 && line[cut - 1] != ' ' && line[cut - 1] != '\t';
    // A ";" after a blank and outside quotes is an ordinary comment: "f x ; note" passes. "f x;y"
    // is reported because the ";" touches a word, and "f @a ;b@" because one "@" is still open.
    if (!inToken && quotes % 2 == 0) {
        return false;
    }
    const std::size_t first = args.find_first_not_of(" \t");
    // Trimmed at both ends to show what the bang receives. Arguments that are all blanks must be
    // caught first, since there is no first byte to cut from.
    const std::string kept = first == std::string::npos ? "" : args.substr(first, args.find_last_not_of(" \t") - first + 1);
    finding = {cut, "shell-comment",
               "the shell cuts the line at this ';': the bang gets only " + Quoted(kept),
               "write \\~ for a ';' in a search text or a text"};
    return true;
}
