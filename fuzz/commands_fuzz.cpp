// Runs whole line-editing commands on a real file: random argument texts,
// file contents, flags and answers, and now and then a write that fails
// halfway. Afterwards the file must hold exactly what the rules make of its
// lines, or, when the write failed, its old bytes; no temporary file may be
// left, and the questions and warnings must be the ones the rules give.
//
// Input: a flags byte, then the answers up to a NUL, then the argument text
// after the file name up to a NUL, then the file's content.
#include "commands/commands.h"
#include "module/module_state.h"
#include "module/next_token.h"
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

std::deque<int> answers;
int prompts = 0;
std::vector<std::string> warnings;

int Present(LPCSTR text, LPCSTR caption, UINT type)
{
    Require(std::strcmp(caption, "User Confirmation") == 0, "box title");
    if (type == (MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND)) {
        ++prompts;
        if (answers.empty()) {
            return 0;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    Require(type == (MB_ICONWARNING | MB_SETFOREGROUND), "warning style");
    warnings.emplace_back(text);
    return IDOK;
}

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

std::vector<std::string> Lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t lf = bytes.find('\n', at);
        if (lf == std::string::npos) {
            lines.push_back(bytes.substr(at));
            break;
        }
        const std::size_t end = lf > at && bytes[lf - 1] == '\r' ? lf - 1 : lf;
        lines.push_back(bytes.substr(at, end - at));
        at = lf + 1;
    }
    return lines;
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
    std::vector<std::string> lines;
    int prompts = 0;
    std::string warning;
};

Expected Model(Kind kind, bool pairFlag, const std::string& args, const std::vector<std::string>& input,
               std::deque<int> script)
{
    std::string source = args;
    std::string fileName, search, third;
    NextToken(source, fileName, false);
    NextToken(source, search, true);
    if (kind != Kind::Delete) {
        NextToken(source, third, true);
    }
    if (moduleState.noEscape) {
        search = Literal(search);
    }
    RegexpPtr pattern = regexp_compile(search.c_str());
    const bool prompting = moduleState.confirmation || moduleState.debug;
    auto ask = [&](Expected& e) {
        ++e.prompts;
        if (script.empty()) {
            return 0;
        }
        const int answer = script.front();
        script.pop_front();
        return answer;
    };
    Expected e;
    bool stopped = false;
    bool found = false;
    for (const std::string& line : input) {
        if (stopped || regexp_execute(pattern.get(), line.c_str()) != 1) {
            e.lines.push_back(line);
            continue;
        }
        found = true;
        switch (kind) {
        case Kind::Replace: {
            std::string newLine = third;
            if (!moduleState.noEscape) {
                regsub(pattern.get(), third.c_str(), newLine);
            }
            if (!prompting || ask(e) == IDYES) {
                e.lines.push_back(newLine);
                stopped = pairFlag;
            } else {
                e.lines.push_back(line);
            }
            break;
        }
        case Kind::Delete:
            stopped = pairFlag;
            if (prompting && ask(e) == IDNO) {
                e.lines.push_back(line);
            }
            break;
        case Kind::Insert:
            stopped = true;
            if (!prompting || ask(e) == IDYES) {
                e.lines.push_back(pairFlag ? line : third);
                e.lines.push_back(pairFlag ? third : line);
            } else {
                e.lines.push_back(line);
            }
            break;
        }
    }
    const std::string head = "The given Search String\n\n" + search + "\n\nwasn't found in the file\n\n" + fileName;
    if (kind == Kind::Replace && !found) {
        e.warning = head + "\n\nReplace canceled!";
    } else if (kind == Kind::Insert && !found) {
        e.warning = head + "\n\nInsertion canceled!";
    }
    return e;
}

std::string SaveVariableArgs(const std::string& args)
{
    std::string source = args;
    std::string fileName, name, value;
    NextToken(source, fileName, false);
    NextToken(source, name, false);
    NextToken(source, value, true);
    if (value.empty()) {
        char expanded[VAR_EXPANSION_SIZE];
        VarExpansion(expanded, ("$" + name + "$").c_str());
        value = expanded;
    }
    std::string pattern;
    for (const char c : name) {
        const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
        pattern += std::string("[") + lower + upper + "]";
    }
    return "@" + fileName + "@ @[\t\t]*(" + pattern + ").*@ @" + name + " \"" + value + "\"@";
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
        SetMessageBoxPresenter(Present);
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
    std::deque<int> script;
    for (const char c : Cut(data, size)) {
        static const int CHOICES[] = {IDYES, IDNO, 0, IDOK};
        script.push_back(CHOICES[static_cast<unsigned char>(c) % 4]);
    }
    const std::string rest = Cut(data, size);
    const std::string before(reinterpret_cast<const char*>(data), size);

    moduleState.confirmation = (control & 1) != 0;
    moduleState.debug = (control & 2) != 0;
    moduleState.noEscape = (control & 4) != 0;
    const int command = (control >> 3) % 7;
    const bool failWrite = (control & 0x80) != 0;
    // Random texts must never name another file than the scratch one.
    const std::string args = "@" + path + "@ " + rest;

    static const struct {
        Kind kind;
        bool flag;
        void (*run)(const char*);
    } COMMANDS[] = {
        {Kind::Replace, true, [](const char* a) { ReplaceLines(a, true); }},
        {Kind::Replace, false, [](const char* a) { ReplaceLines(a, false); }},
        {Kind::Delete, true, [](const char* a) { DeleteLines(a, true); }},
        {Kind::Delete, false, [](const char* a) { DeleteLines(a, false); }},
        {Kind::Insert, true, [](const char* a) { InsertLine(a, true); }},
        {Kind::Insert, false, [](const char* a) { InsertLine(a, false); }},
        {Kind::Replace, true, [](const char* a) { SaveVariable(nullptr, a); }},
    };
    const auto& chosen = COMMANDS[command];
    const std::string modelArgs = command == 6 ? SaveVariableArgs(args) : args;
    const Expected expected = Model(chosen.kind, chosen.flag, modelArgs, Lines(before), script);
    std::string after;
    for (const std::string& line : expected.lines) {
        after += line + "\r\n";
    }

    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(before.data(), static_cast<std::streamsize>(before.size()));
        Require(file.good(), "scratch file written");
    }
    answers = script;
    prompts = 0;
    warnings.clear();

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
    chosen.run(args.c_str());
    if (writeFails) {
        setrlimit(RLIMIT_FSIZE, &previous);
    }

    Require(FolderEntries(Folder()) == std::vector<std::string>{"f.txt"}, "nothing but the file in its folder");
    const std::string result = Slurp(path);
    if (writeFails) {
        Require(result == before, "a failed write leaves the old bytes");
        Require(warnings.size() == 1 && warnings[0].rfind("The changes couldn't be saved to the file\n\n", 0) == 0,
                "a failed write is reported, and only that");
        Require(prompts <= expected.prompts, "no more questions than the rules ask");
    } else {
        Require(result == after, "the file holds what the rules make of its lines");
        Require(prompts == expected.prompts, "the questions the rules ask");
        Require(warnings == (expected.warning.empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{expected.warning}),
                "the warning the rules give");
    }
    return 0;
}
