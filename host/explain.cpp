// --explain: how each bang's arguments are cut and what its search text compiles to.
#include "host/explain.h"

#include "commands/argument_cuts.h"
#include "host/boxes.h"
#include "host/json_string.h"
#include "host/desktop.h"
#include "module/shell_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Works out how each bang's argument text would be read and prints the result, as indented lines
// for people or as one JSON object a line. ExplainBangs walks the bangs in order and carries the
// no-escape mode from one to the next. For each bang Explain fills an Explanation, which one of
// the two printers then only reads. Which fields are filled depends on the command's argument
// shape, so the printers test row, hasPattern and hasNewLine before using what hangs on them.
struct Explanation {
    const CommandRow* row = nullptr;  // null for a bang the module does not offer
    bool noEscape = false;            // the mode the bang runs in
    // Both printers pair tokens[i] with roles[i], so there must never be more tokens than roles.
    std::vector<CutToken> tokens;
    std::vector<TokenRole> roles;
    std::string ignored;  // what the command leaves unread, from its first non-blank
    std::string path;     // the full path of the file named
    bool hasPattern = false;
    std::string searchText;  // as the command compiles it
    PatternFacts pattern;
    bool hasNewLine = false;  // Save-variable
    std::string newLine;
    bool valueFromShell = false;
    std::vector<BangFinding> findings;
};

// The text is cut once for the leftover and the file name, then again for the tokens, by the
// function that suits the command's roles. An unknown command comes back with row null and just
// noEscape set.
Explanation Explain(const Bang& bang, bool noEscape, const VariableLookup& lookup)
{
    Explanation e;
    e.row = FindCommand(bang.command);
    e.noEscape = noEscape;
    if (e.row == nullptr) {
        return e;
    }
    const ArgumentShape& shape = e.row->arguments;
    for (std::size_t i = 0; i < shape.count; ++i) {
        e.roles.push_back(shape.tokens[i].role);
    }
    e.findings = bang.findings;
    for (const BangFinding& finding : CheckBang(*e.row, bang.written, bang.expansion, ThemeFacts{noEscape, lookup})) {
        e.findings.push_back(finding);
    }
    // The sort is stable so that, at the same offset, what was found while reading the bang stays
    // ahead of what CheckBang adds.
    std::stable_sort(e.findings.begin(), e.findings.end(),
                     [](const BangFinding& a, const BangFinding& b) { return a.at < b.at; });
    const char* args = bang.arguments.c_str();
    const std::vector<std::string> cut = CutTokens(shape, args, nullptr, &e.ignored);
    // If nothing but blanks is left, the search answers npos and erase clears the string, so the
    // printers' test for empty covers that case too.
    e.ignored.erase(0, e.ignored.find_first_not_of(' '));
    if (NamesFile(*e.row)) {
        e.path = AbsolutePath(cut[0]);
    }
    EditRequest edit;
    if (HasRole(shape, TokenRole::VariableName)) {
        HostVariables variables;
        edit = SaveVariableEdit(args, variables, &e.tokens);
        e.hasNewLine = true;
        e.newLine = edit.otherText;
        // The value is Save-variable's last token; when it is empty the value comes from the
        // shell.
        e.valueFromShell = e.tokens.back().text.empty();
    } else if (HasRole(shape, TokenRole::SearchText)) {
        edit = CutEditRequest(args, shape, noEscape, &e.tokens);
    } else {
        // Without a search text there is nothing to compile: hasPattern stays false and the
        // printers leave the pattern out.
        CutTokens(shape, args, &e.tokens);
        return e;
    }
    e.hasPattern = true;
    e.searchText = edit.searchText;
    e.pattern = CompileSearchText(e.searchText);
    return e;
}

// --- for people

// Bytes as a terminal line: control bytes and DEL are named (<TAB>, <CR>,
// <LF>, <0x01>), so that a token of several lines stays on one. columns,
// when given, receives the column at which each byte is shown; the bytes
// of a UTF-8 sequence share the column of its first byte.
std::string Shown(const std::string& bytes, std::vector<std::size_t>* columns = nullptr)
{
    std::string shown;
    std::size_t column = 0;
    for (const char c : bytes) {
        // Where char is signed, a byte from 0x80 up would be negative and pass the test for
        // control bytes below.
        const unsigned char byte = static_cast<unsigned char>(c);
        if (columns != nullptr) {
            columns->push_back(column);
        }
        std::string piece;
        if (byte == '\t') {
            piece = "<TAB>";
        } else if (byte == '\r') {
            piece = "<CR>";
        } else if (byte == '\n') {
            piece = "<LF>";
        } else if (byte < 0x20 || byte == 0x7F) {
            char named[8];
            std::snprintf(named, sizeof named, "<0x%02X>", byte);
            piece = named;
        } else {
            piece = std::string(1, c);
        }
        shown += piece;
        // A named byte takes the width of its whole name: for a, a tab and b the columns are 0, 1
        // and 6. UTF-8 continuation bytes (binary 10xxxxxx) add no width.
        if ((byte & 0xC0) != 0x80) {
            column += piece.size();
        }
    }
    return shown;
}

constexpr int LABEL_WIDTH = 15;

// An empty label still pads to LABEL_WIDTH, which lines a second row up under the value above it.
// The value is printed as a C string, so bytes that may hold a NUL must go through Shown first.
void PrintField(const char* label, const std::string& value)
{
    std::printf("  %-*s%s\n", LABEL_WIDTH, label, value.c_str());
}

// A token, and under it a mark below each byte that an escape pair made.
void PrintToken(const char* role, const CutToken& token, const char* whenEmpty)
{
    std::vector<std::size_t> columns;
    const std::string shown = Shown(token.text, &columns);
    PrintField(role, token.text.empty() ? whenEmpty : shown);
    std::string marks;
    for (std::size_t i = 0; i < token.fromEscape.size(); ++i) {
        if (token.fromEscape[i]) {
            // Pads with blanks up to the byte's column. If a, a tab and b have only the tab from
            // an escape pair, marks becomes one blank and a ^, under the start of <TAB>.
            marks.resize(columns[i], ' ');
            marks += '^';
        }
    }
    if (!marks.empty()) {
        PrintField("", marks + " from an escape pair");
    }
}

// Needs e.row, so it is called for known commands only. In the ordinary mode the token line has
// already shown the search text, and just the compile result is added.
void PrintPattern(const Explanation& e)
{
    if (e.hasNewLine) {
        PrintField("search text", Shown(e.searchText));
        PrintField("new line", Shown(e.newLine));
    } else if (e.noEscape) {
        // In no-escape mode what is compiled differs from the token.
        PrintField("compiled as", Shown(e.searchText));
        std::printf("  (no-escape mode: the search text is taken literally%s)\n",
                    HasRole(e.row->arguments, TokenRole::Template) ? ", the template as plain text" : "");
    }
    const PatternFacts& p = e.pattern;
    PrintField("compiles", p.compiles ? "yes" : "no: " + p.error + " (so no line matches)");
}

// The findings in plain words: where in the text as written, what, and
// what to do.
void PrintFindings(const std::vector<BangFinding>& findings)
{
    for (const BangFinding& finding : findings) {
        // Offsets count from 0 and printed columns from 1, so a finding at offset 0 reads "column
        // 1". PrintJson does the same.
        PrintField("warning", "column " + std::to_string(finding.at + 1) + ": " + finding.message);
        PrintField("", "(" + finding.hint + ")");
    }
}

void PrintForPeople(const Bang& bang, const Explanation& e)
{
    std::printf("%s\n", Shown(bang.command + (bang.written.empty() ? "" : " " + bang.written)).c_str());
    if (e.row == nullptr) {
        std::printf("  unknown command\n");
        return;
    }
    // noEscape holds the mode before this bang takes effect, so the line names the opposite state.
    if (TogglesNoEscape(*e.row)) {
        std::printf("  no-escape mode turns %s for the bangs after it\n", e.noEscape ? "off" : "on");
        return;
    }
    if (!bang.written.empty()) {
        PrintField("expanded", Shown(bang.arguments));
    }
    // Runs over tokens, not roles, so a token that was not cut gets no line.
    for (std::size_t i = 0; i < e.tokens.size(); ++i) {
        const bool shellValue = e.roles[i] == TokenRole::Value;
        PrintToken(RoleName(e.roles[i]), e.tokens[i], shellValue ? "(none: the shell's value)" : "(empty)");
        if (e.roles[i] == TokenRole::FileName) {
            PrintField("full path", Shown(e.path));
        }
    }
    if (!e.ignored.empty()) {
        PrintField("ignored", Shown(e.ignored));
    }
    if (e.hasPattern) {
        PrintPattern(e);
    }
    PrintFindings(e.findings);
}

// --- for tools

std::string JsonBool(bool value)
{
    return value ? "true" : "false";
}

// Builds the whole object in one string before printing. Keys that do not apply are left out, so a
// reader has to test for them; "known" and "no_escape" are present for every bang.
void PrintJson(const Bang& bang, const Explanation& e)
{
    std::string out = "{\"command\": " + JsonString(bang.command) + ", \"arguments\": " + JsonString(bang.arguments) +
                      ", \"known\": " + JsonBool(e.row != nullptr) +
                      ", \"no_escape\": " + JsonBool(e.noEscape);
    if (e.row != nullptr && TogglesNoEscape(*e.row)) {
        out += ", \"no_escape_after\": " + JsonBool(!e.noEscape);
    }
    // A command that takes no arguments, like an unknown one, gets no "tokens" here and no
    // "written", "ignored" or "warnings" further down.
    if (!e.roles.empty()) {
        out += ", \"tokens\": [";
        for (std::size_t i = 0; i < e.tokens.size(); ++i) {
            out += std::string(i > 0 ? ", " : "") + "{\"role\": " + JsonString(RoleName(e.roles[i])) +
                   ", \"text\": " + JsonString(e.tokens[i].text) + ", \"from_escape\": [";
            bool first = true;
            for (std::size_t byte = 0; byte < e.tokens[i].fromEscape.size(); ++byte) {
                // These are byte offsets from 0 into "text". JsonString writes one character for
                // each byte, so they also index the decoded string.
                if (e.tokens[i].fromEscape[byte]) {
                    out += (first ? "" : ", ") + std::to_string(byte);
                    first = false;
                }
            }
            out += "]}";
        }
        out += "]";
    }
    if (e.hasPattern) {
        const PatternFacts& p = e.pattern;
        out += ", \"search_text\": " + JsonString(e.searchText) + ", \"compiles\": " + JsonBool(p.compiles);
        // The program's facts are written only for a pattern that compiled, the error only for one
        // that did not. A start character of 0 stands for none and becomes null.
        if (p.compiles) {
            out += ", \"program_size\": " + std::to_string(p.programSize) + ", \"start_char\": " +
                   (p.startChar != 0 ? JsonString(std::string(1, p.startChar)) : "null") +
                   ", \"anchored\": " + JsonBool(p.anchored) +
                   ", \"required_text\": " + (p.hasRequiredText ? JsonString(p.requiredText) : "null");
        } else {
            out += ", \"error\": " + JsonString(p.error);
        }
    }
    if (e.hasNewLine) {
        out += ", \"new_line\": " + JsonString(e.newLine) + ", \"value_from_shell\": " + JsonBool(e.valueFromShell);
    }
    if (!e.roles.empty()) {
        out += ", \"written\": " + JsonString(bang.written);
        if (NamesFile(*e.row)) {
            out += ", \"path\": " + JsonString(e.path);
        }
        out += ", \"ignored\": " + JsonString(e.ignored) + ", \"warnings\": [";
        for (std::size_t i = 0; i < e.findings.size(); ++i) {
            const BangFinding& f = e.findings[i];
            out += std::string(i > 0 ? ", " : "") + "{\"column\": " + std::to_string(f.at + 1) +
                   ", \"check\": " + JsonString(f.check) + ", \"message\": " + JsonString(f.message) +
                   ", \"hint\": " + JsonString(f.hint) + "}";
        }
        out += "]";
    }
    // JsonString escapes line feeds and NULs, so the object stays on one line and c_str() does not
    // end it early.
    std::printf("%s}\n", out.c_str());
}

} // namespace

// noEscape is a copy, so flipping it here does not reach the caller. An unknown command does not
// stop the loop: the bangs after it are explained too.
bool ExplainBangs(const std::vector<Bang>& bangs, bool noEscape, bool json, const VariableLookup& lookup)
{
    bool allKnown = true;
    for (std::size_t i = 0; i < bangs.size(); ++i) {
        const Explanation e = Explain(bangs[i], noEscape, lookup);
        if (json) {
            PrintJson(bangs[i], e);
        } else {
            if (i > 0) {
                std::printf("\n");
            }
            PrintForPeople(bangs[i], e);
        }
        allKnown = allKnown && e.row != nullptr;
        // The flip comes after Explain and the printing, so a toggle bang is itself shown in the
        // mode it was met in.
        if (e.row != nullptr && TogglesNoEscape(*e.row)) {
            noEscape = !noEscape;
        }
    }
    return allKnown;
}
