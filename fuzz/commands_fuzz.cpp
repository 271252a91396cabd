// Runs whole line-editing commands on a real file: random argument texts,
// file contents, flags and answers, and now and then a write that fails
// halfway. Afterwards the file must hold exactly what the rules make of its
// lines, or, when the write failed, its old bytes; no temporary file may be
// left, and the questions and warnings must be the ones the rules give.
//
// Input: a flags byte, then the answers up to a NUL, then the argument text
// after the file name up to a NUL, then the file's content. A content that
// begins with the UTF-8 mark is held to the rules of such a file; one with
// a UTF-16 mark is left to fuzz_decode and the tests of UTF-16 files.
#include "commands/arguments.h"
#include "commands/commands.h"
#include "commands/messages.h"
#include "commands/text_encoding.h"
#include "regexp/regexp.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

[[noreturn]] void Broken(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void Require(bool holds, const char* what)
{
    if (!holds) {
        Broken(what);
    }
}

class ScriptedDialogs final : public Dialogs {
public:
    Answer Ask(const std::string&) override
    {
        ++prompts;
        if (answers.empty()) {
            return Answer::NONE;
        }
        const Answer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Warn(const std::string& warning) override { warnings.push_back(warning); }

    std::deque<Answer> answers;
    int prompts = 0;
    std::vector<std::string> warnings;
};

// No variable is set: the shell leaves the text as it is.
class NoVariables final : public ShellVariables {
public:
    std::string Expand(const std::string& text) override { return text; }
};

std::string Cut(const std::uint8_t*& data, std::size_t& size)
{
    const void* nul = std::memchr(data, 0, size);
    const std::size_t length = nul != nullptr ? static_cast<const std::uint8_t*>(nul) - data : size;
    std::string text(reinterpret_cast<const char*>(data), length);
    const std::size_t used = nul != nullptr ? length + 1 : length;
    data += used;
    size -= used;
    return text;
}

std::string Slurp(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<std::string> FolderEntries(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(path.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names.emplace_back(entry->d_name);
            }
        }
        closedir(dir);
    }
    return names;
}

// The model: the rules written out once more, plainly, to hold the
// commands to.

// A line of the file, with the line end it was read with, or one that a
// command made.
struct ModelLine {
    std::string text;
    std::string end;
    bool made = false;
};

std::vector<ModelLine> Lines(const std::string& bytes)
{
    std::vector<ModelLine> lines;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t lf = bytes.find('\n', at);
        if (lf == std::string::npos) {
            lines.push_back({bytes.substr(at), "", false});
            break;
        }
        const std::size_t end = lf > at && bytes[lf - 1] == '\r' ? lf - 1 : lf;
        lines.push_back({bytes.substr(at, end - at), bytes.substr(end, lf + 1 - end), false});
        at = lf + 1;
    }
    return lines;
}

// What the file holds afterwards. Every LF of a text a command made ends a
// line of its own, and every such line ends with CR LF. A file without a
// mark gets CR LF after each of its own lines too; in a file with the
// UTF-8 mark they keep their own line ends, and only a last line without
// one gets CR LF before anything that follows it.
std::string Written(const std::vector<ModelLine>& lines, const std::string& mark)
{
    std::string after = mark;
    bool open = false;
    for (const ModelLine& line : lines) {
        if (open) {
            after += "\r\n";
        }
        open = false;
        if (line.made || mark.empty()) {
            for (const char c : line.text) {
                if (c == '\n') {
                    after += '\r';
                }
                after += c;
            }
            after += "\r\n";
        } else {
            after += line.text + line.end;
            open = line.end.empty();
        }
    }
    return after;
}

std::string Literal(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c != '\0' && std::strchr(".?*+[]_^()|\\&", c) != nullptr) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

enum class Kind { Replace, Delete, Insert };

struct Expected {
    std::vector<ModelLine> lines;
    int prompts = 0;
    // The warning of the closing step; a failed save replaces it when the
    // run changed a line.
    std::string warning;
    bool changed = false;
};

// What a run works on: the texts as the command compiles and writes them.
struct Texts {
    std::string fileName;
    std::string search;
    // What the not-found warning shows: the search text as the shell gave
    // it, which a file with the UTF-8 mark may match in another form.
    std::string shown;
    std::string third;
    bool expandTemplate;
    // Save-variable was given no name, and leaves the file.
    bool nameless = false;
};

Texts PatternTexts(Kind kind, const std::string& args, EditSettings settings)
{
    std::string source = args;
    Texts texts;
    NextToken(source, texts.fileName, false);
    NextToken(source, texts.search, true);
    if (kind != Kind::Delete) {
        NextToken(source, texts.third, true);
    }
    if (settings.noEscape) {
        texts.search = Literal(texts.search);
    }
    texts.shown = texts.search;
    texts.expandTemplate = !settings.noEscape;
    return texts;
}

// The other case of a byte of the name, as the native build's shell texts
// (Latin-1) have it: the ASCII letters, and Latin-1's two letter blocks
// 0xC0-0xDE and 0xE0-0xFE but for the multiplication and division signs.
// In a file with the UTF-8 mark a byte beyond ASCII is part of a letter of
// several bytes and keeps its case.
char OtherCase(char c, bool utf8)
{
    const unsigned char b = static_cast<unsigned char>(c);
    const bool latin1 = !utf8 && b >= 0xC0 && b != 0xD7 && b != 0xDF && b != 0xF7 && b != 0xFF;
    if ((b >= 'A' && b <= 'Z') || (latin1 && b < 0xE0)) {
        return static_cast<char>(b + 32);
    }
    if ((b >= 'a' && b <= 'z') || (latin1 && b >= 0xE0)) {
        return static_cast<char>(b - 32);
    }
    return c;
}

// Save-variable builds its texts itself: every letter of the name in both
// cases, any other byte literally; the new line is taken as it stands.
Texts SaveVariableTexts(const std::string& args, bool utf8)
{
    std::string source = args;
    Texts texts;
    std::string name, value;
    NextToken(source, texts.fileName, false);
    NextToken(source, name, false);
    NextToken(source, value, true);
    if (value.empty()) {
        value = "$" + name + "$";
    }
    // Lower case first, as the warning shows it.
    auto pattern = [&name](bool inUtf8) {
        std::string text;
        for (const char c : name) {
            const char other = OtherCase(c, inUtf8);
            const bool isUpper = static_cast<unsigned char>(other) > static_cast<unsigned char>(c);
            text += other == c ? Literal(std::string(1, c))
                               : isUpper ? std::string("[") + other + c + "]" : std::string("[") + c + other + "]";
        }
        return text;
    };
    texts.search = "[\t\t]*(" + pattern(utf8) + ").*";
    texts.shown = "[\t\t]*(" + pattern(false) + ").*";
    texts.third = name + " \"" + value + "\"";
    texts.expandTemplate = false;
    texts.nameless = name.empty();
    return texts;
}

Expected Model(Kind kind, bool pairFlag, const Texts& texts, EditSettings settings,
               const std::vector<ModelLine>& input, std::deque<Answer> script)
{
    const std::string& search = texts.search;
    const std::string& third = texts.third;
    std::string compileError;
    RegexpPtr pattern = regexp_compile(search.c_str(), &compileError);
    const bool prompting = settings.confirm || settings.debug;
    auto ask = [&](Expected& e) {
        ++e.prompts;
        if (script.empty()) {
            return Answer::NONE;
        }
        const Answer answer = script.front();
        script.pop_front();
        return answer;
    };
    Expected e;
    bool stopped = false;
    bool found = false;
    const ModelLine made{third, "", true};
    for (const ModelLine& line : input) {
        if (stopped || regexp_execute(pattern.get(), line.text.c_str()) != 1) {
            e.lines.push_back(line);
            continue;
        }
        found = true;
        switch (kind) {
        case Kind::Replace: {
            ModelLine newLine = made;
            if (texts.expandTemplate) {
                regsub(pattern.get(), third.c_str(), newLine.text);
            }
            if (!prompting || ask(e) == Answer::YES) {
                e.lines.push_back(newLine);
                e.changed = true;
                stopped = pairFlag;
            } else {
                e.lines.push_back(line);
            }
            break;
        }
        case Kind::Delete:
            stopped = pairFlag;
            if (prompting && ask(e) != Answer::YES) {
                e.lines.push_back(line);
            } else {
                e.changed = true;
            }
            break;
        case Kind::Insert:
            stopped = true;
            if (!prompting || ask(e) == Answer::YES) {
                e.lines.push_back(pairFlag ? line : made);
                e.lines.push_back(pairFlag ? made : line);
                e.changed = true;
            } else {
                e.lines.push_back(line);
            }
            break;
        }
    }
    // A search text that is no pattern is named as the reason.
    const std::string head = "The given Search String\n\n" + texts.shown + "\n\nwasn't found in the file\n\n" +
                             texts.fileName +
                             (pattern == nullptr ? "\n\nThe search text is not a valid pattern: " + compileError : "");
    if (kind == Kind::Replace && !found) {
        e.warning = head + "\n\nReplace canceled!";
    } else if (kind == Kind::Insert && !found) {
        e.warning = head + "\n\nInsertion canceled!";
    }
    return e;
}

// Plain storage, so that it outlives the exit handler that clears it away.
char folder[] = "/tmp/galdric-commands-fuzz-XXXXXX";
char scratch[sizeof folder + 6];

const char* Folder()
{
    static const bool ready = [] {
        if (mkdtemp(folder) == nullptr) {
            Broken("no scratch folder");
        }
        std::snprintf(scratch, sizeof scratch, "%s/f.txt", folder);
        std::signal(SIGXFSZ, SIG_IGN);
        std::atexit([] {
            std::remove(scratch);
            std::remove(folder);
        });
        return true;
    }();
    static_cast<void>(ready);
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string path = std::string(Folder()) + "/f.txt";
    const std::uint8_t control = *data++;
    --size;
    std::deque<Answer> script;
    for (const char c : Cut(data, size)) {
        static const Answer CHOICES[] = {Answer::YES, Answer::NO, Answer::NONE};
        script.push_back(CHOICES[static_cast<unsigned char>(c) % 3]);
    }
    const std::string rest = Cut(data, size);
    const std::string before(reinterpret_cast<const char*>(data), size);
    const TextEncoding encoding = EncodingOf(before.data(), before.size());
    if (IsUtf16(encoding)) {
        return 0;
    }
    const std::string mark = MarkOf(encoding);

    const EditSettings settings{(control & 1) != 0, (control & 2) != 0, (control & 4) != 0};
    const int command = (control >> 3) % 7;
    const bool failWrite = (control & 0x80) != 0;
    // Random texts must never name another file than the scratch one.
    const std::string args = "@" + path + "@ " + rest;

    static const struct {
        Kind kind;
        bool flag;
        void (*run)(const char*, EditSettings, Dialogs&);
    } COMMANDS[] = {
        {Kind::Replace, true, [](const char* a, EditSettings s, Dialogs& d) { ReplaceLines(a, Scope::FirstMatch, s, d); }},
        {Kind::Replace, false, [](const char* a, EditSettings s, Dialogs& d) { ReplaceLines(a, Scope::EveryMatch, s, d); }},
        {Kind::Delete, true, [](const char* a, EditSettings s, Dialogs& d) { DeleteLines(a, Scope::FirstMatch, s, d); }},
        {Kind::Delete, false, [](const char* a, EditSettings s, Dialogs& d) { DeleteLines(a, Scope::EveryMatch, s, d); }},
        {Kind::Insert, true, [](const char* a, EditSettings s, Dialogs& d) { InsertLine(a, Placement::After, s, d); }},
        {Kind::Insert, false, [](const char* a, EditSettings s, Dialogs& d) { InsertLine(a, Placement::Before, s, d); }},
        {Kind::Replace, true,
         [](const char* a, EditSettings s, Dialogs& d) {
             NoVariables variables;
             SaveVariable(a, s, d, variables);
         }},
    };
    const auto& chosen = COMMANDS[command];
    const Texts texts = command == 6 ? SaveVariableTexts(args, !mark.empty()) : PatternTexts(chosen.kind, args, settings);
    const Expected expected =
        Model(chosen.kind, chosen.flag, texts, settings, Lines(before.substr(mark.size())), script);
    const std::string after = Written(expected.lines, mark);

    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(before.data(), static_cast<std::streamsize>(before.size()));
        Require(file.good(), "scratch file written");
    }
    ScriptedDialogs dialogs;
    dialogs.answers = script;

    // A limit on the size of written files fails the write of the new
    // content halfway, as a full disk would.
    const bool writeFails = failWrite && !after.empty();
    rlimit previous{};
    if (writeFails) {
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit small = previous;
        small.rlim_cur = after.size() / 2;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    chosen.run(args.c_str(), settings, dialogs);
    if (writeFails) {
        setrlimit(RLIMIT_FSIZE, &previous);
    }

    Require(FolderEntries(Folder()) == std::vector<std::string>{"f.txt"}, "nothing but the file in its folder");
    const std::string result = Slurp(path);
    if (texts.nameless) {
        Require(result == before, "a Save-variable without a name leaves the file");
        Require(dialogs.prompts == 0 && dialogs.warnings == std::vector<std::string>{NoVariableNameWarning(texts.fileName)},
                "a Save-variable without a name asks nothing and says why it did nothing");
        return 0;
    }
    if (writeFails) {
        Require(result == before, "a failed write leaves the old bytes");
        if (expected.changed) {
            Require(dialogs.warnings.size() == 1 &&
                        dialogs.warnings[0].rfind("The changes couldn't be saved to the file\n\n", 0) == 0,
                    "a failed write that cost changes is reported, and only that");
        } else {
            Require(dialogs.warnings == (expected.warning.empty() ? std::vector<std::string>{}
                                                                  : std::vector<std::string>{expected.warning}),
                    "a failed write that cost nothing is silent, and the closing step runs");
        }
        Require(dialogs.prompts <= expected.prompts, "no more questions than the rules ask");
    } else {
        Require(result == after, "the file holds what the rules make of its lines");
        Require(dialogs.prompts == expected.prompts, "the questions the rules ask");
        Require(dialogs.warnings == (expected.warning.empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{expected.warning}),
                "the warning the rules give");
    }
    return 0;
}
