// galdric check: reading a theme's rc files as the shell does and reporting each bang's mistakes.
#include "host/check.h"

#include "host/bang_checks.h"
#include "host/command_line.h"
#include "host/json_string.h"
#include "host/shell_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sys/stat.h>

namespace {

// Orders text without regard to letter case, so a Definitions map finds a variable however its
// name is cased, and a second spelling replaces the first one's value. Two texts count as equal
// when neither is less than the other.
struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    }
};

using Definitions = std::map<std::string, std::string, CaseInsensitiveLess>;

// line and column count from 1, as editors do. Print uses these and not what.at, which counts from
// 0 and in most cases from the start of the argument text.
struct Finding {
    std::string file;
    std::size_t line;
    std::size_t column;
    BangFinding what;
};

// An include line: the file it names, as the shell reads it.
struct Include {
    std::size_t at;       // where its file name begins in the line
    std::string written;  // the file name as written
    Expansion expanded;
    std::string path;     // the file it reads, relative ones beside the includer
    int file = -1;        // the index of the file read, or -1 when it cannot be read
    bool again = false;   // read before, by an earlier include or as a path given
};

struct RcFile {
    std::string path;
    std::vector<std::string> written;  // each line as it stands in the file
    std::vector<std::string> lines;    // each cut at its comment
    std::vector<std::size_t> cuts;     // where each line's comment began, or npos
    std::map<std::size_t, Include> includes;  // by line
};

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool EndsWithRc(const std::string& name)
{
    // The length test leaves out a file named just ".rc"; "a.rc" and "step.RC" pass.
    return name.size() > 3 && name[name.size() - 3] == '.' && std::tolower(name[name.size() - 2]) == 'r' &&
           std::tolower(name[name.size() - 1]) == 'c';
}

// Every .rc file under the folder, in sorted order, subfolders after the
// files beside them.
void FindRcFiles(const std::string& folder, std::vector<std::string>& files)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    // readdir promises no order. Sorting keeps the report the same from run to run, and also
    // settles which definition wins when two files set the same variable.
    std::sort(names.begin(), names.end());
    // Paths are joined in the style the folder was given in: a backslash only if it holds
    // backslashes and no slash, otherwise a slash.
    const char separator = folder.find('\\') != std::string::npos && folder.find('/') == std::string::npos ? '\\' : '/';
    const std::string prefix = folder.back() == '/' || folder.back() == '\\' ? folder : folder + separator;
    std::vector<std::string> folders;
    for (const std::string& name : names) {
        const std::string path = prefix + name;
        if (IsFolder(path)) {
            folders.push_back(path);
        } else if (EndsWithRc(name)) {
            files.push_back(path);
        }
    }
    for (const std::string& path : folders) {
        FindRcFiles(path, files);
    }
}

// The path "-" reads standard input, reported as "<stdin>".
bool ReadRcFile(const std::string& path, RcFile& rc)
{
    std::ifstream opened;
    if (path != "-") {
        opened.open(path, std::ios::binary);
        if (!opened) {
            return false;
        }
    }
    std::istream& file = path == "-" ? std::cin : opened;
    rc.path = path == "-" ? "<stdin>" : path;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // An editor that saves UTF-8 with its mark puts it before the
        // first line; it belongs to no setting, and columns count without it.
        if (rc.written.empty() && line.compare(0, 3, "\xEF\xBB\xBF") == 0) {
            line.erase(0, 3);
        }
        std::size_t cut = 0;
        rc.lines.push_back(CutComment(line, &cut));
        rc.cuts.push_back(cut);
        rc.written.push_back(line);
    }
    return !file.bad();
}

bool SwitchedOn(const Definitions& definitions, const std::string& name)
{
    // A name that is not defined is off. One that is defined is on unless its value is one of the
    // four words below in any letter case, so "2" switches it on and "OFF" does not.
    const auto setting = definitions.find(name);
    if (setting == definitions.end()) {
        return false;
    }
    for (const char* off : {"false", "off", "no", "0"}) {
        if (!CaseInsensitiveLess{}(setting->second, off) && !CaseInsensitiveLess{}(off, setting->second)) {
            return false;
        }
    }
    return true;
}

// The variables as the shell knows them from these definitions.
VariableLookup LookupIn(const Definitions& definitions)
{
    return [&definitions](const std::string& name, std::string& value) {
        const auto definition = definitions.find(name);
        if (definition == definitions.end()) {
            return false;
        }
        value = definition->second;
        return true;
    };
}

// "include FILE", in any letter case: the shell reads FILE's lines in
// its place. False for any other line; at is where FILE begins.
bool ReadInclude(const std::string& line, std::string& file, std::size_t& at)
{
    std::string name;
    if (!ReadDefinition(line, name, file) || CaseInsensitiveLess{}(name, "include") ||
        CaseInsensitiveLess{}("include", name)) {
        return false;
    }
    const std::string kept = CutComment(line);
    at = kept.size() - file.size() - (kept.back() == '"' && kept.size() > file.size() ? 1 : 0);
    return true;
}

// A path's key in the set of files read: the same file named two ways
// (a relative name, a letter case on Windows) is read once.
std::string FileKey(const std::string& path)
{
#if defined(_WIN32)
    char full[_MAX_PATH];
    std::string key = _fullpath(full, path.c_str(), sizeof full) != nullptr ? full : path;
    for (char& c : key) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return key;
#else
    char* full = realpath(path.c_str(), nullptr);
    const std::string key = full != nullptr ? full : path;
    std::free(full);
    return key;
#endif
}

// The folder part of a path, with its separator, or empty.
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of(
#if defined(_WIN32)
        "/\\:"
#else
        "/"
#endif
    );
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// A theme read as the shell reads it: its files in the order the shell
// reads them, an included file in place of its include line, and the
// first definition of each name, which takes effect (--set's come first,
// so they win).
class ThemeReader {
public:
    explicit ThemeReader(Definitions& definitions) : definitions(definitions) {}

    // Reads a file and what it includes; false when it cannot be read.
    bool Read(const std::string& path)
    {
        if (!read.insert(FileKey(path)).second) {
            return true;
        }
        return ReadFile(path) >= 0;
    }

    std::vector<RcFile> files;
    // The files named by the paths given, in order.
    std::vector<std::size_t> roots;

private:
    // The index of the file read, or -1.
    int ReadFile(const std::string& path)
    {
        RcFile rc;
        if (!ReadRcFile(path, rc)) {
            return -1;
        }
        const int index = static_cast<int>(files.size());
        if (depth == 0) {
            roots.push_back(files.size());
        }
        files.push_back(std::move(rc));
        for (std::size_t i = 0; i < files[index].written.size(); ++i) {
            const std::string line = files[index].written[i];
            std::string name;
            std::string value;
            Include include;
            if (ReadInclude(line, include.written, include.at)) {
                include.expanded = ExpandVariables(include.written, LookupIn(definitions));
                include.path = include.expanded.text;
                if (IsRelativePath(include.path)) {
                    include.path = FolderOf(files[index].path) + include.path;
                }
                include.again = !read.insert(FileKey(include.path)).second;
                if (!include.again) {
                    ++depth;
                    include.file = ReadFile(include.path);
                    --depth;
                }
                files[index].includes[i] = std::move(include);
            } else if (ReadDefinition(line, name, value)) {
                definitions.emplace(name, value);
            }
        }
        return index;
    }

    Definitions& definitions;
    std::set<std::string> read;
    int depth = 0;
};

bool StartsWithGald(const std::string& word)
{
    // Only the beginning is compared, so a misspelt bang such as "!GaldX" passes too and can be
    // reported as unknown.
    static const std::string GALD = "!gald";
    if (word.size() < GALD.size()) {
        return false;
    }
    for (std::size_t i = 0; i < GALD.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(word[i])) != GALD[i]) {
            return false;
        }
    }
    return true;
}

// The Galdric bangs of one line: each "!Gald..." word that begins the
// line, follows a blank, a quote or an opening bracket; its argument text
// runs to the end of the line, or, inside brackets (!execute [...][...]),
// to the bracket that closes the one it stands in.
// The distance of two names in edits of one letter, in any letter case.
std::size_t EditDistance(const std::string& a, const std::string& b)
{
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The bang the module offers whose name is nearest to name.
const char* NearestBang(const std::string& name)
{
    const char* nearest = COMMAND_TABLE[0].name;
    for (const CommandRow& row : COMMAND_TABLE) {
        if (EditDistance(name, row.name) < EditDistance(name, nearest)) {
            nearest = row.name;
        }
    }
    return nearest;
}

// A quote the shell opens before the line's first "; " and does not close
// keeps the comment in the line: the bang gets it. The quote's position,
// or npos.
std::size_t QuoteHidingComment(const std::string& line, std::size_t argsStart, std::size_t cut)
{
    if (cut != std::string::npos) {
        return std::string::npos;
    }
    char quote = 0;
    std::size_t opened = std::string::npos;
    for (std::size_t pos = 0; pos < line.size(); ++pos) {
        const char c = line[pos];
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else if (c == ';' && opened >= argsStart && (line[pos - 1] == ' ' || line[pos - 1] == '\t')) {
                return opened;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            opened = pos;
        }
    }
    return std::string::npos;
}

// The Galdric bangs of one line: each "!Gald..." word that begins the
// line, follows a blank, an opening bracket, or opens a quoted text; a
// bang name further inside a quoted text is only words of that text. Its
// argument text runs to the end of the line, or, inside brackets
// (!execute [...][...]), to the bracket that closes the one it stands in.
void CheckLine(const RcFile& rc, std::size_t index, const ThemeFacts& theme, std::vector<Finding>& findings)
{
    const std::string& line = rc.lines[index];
    const auto report = [&](std::size_t at, BangFinding what) {
        findings.push_back({rc.path, index + 1, at + 1, std::move(what)});
    };
    int depth = 0;
    bool quoted = false;
    for (std::size_t pos = 0; pos < line.size(); ++pos) {
        if (line[pos] == '"') {
            quoted = !quoted;
            continue;
        }
        if (line[pos] == '[') {
            ++depth;
            continue;
        }
        if (line[pos] == ']') {
            depth = std::max(0, depth - 1);
            continue;
        }
        const bool opensQuote = quoted && pos > 0 && line[pos - 1] == '"';
        const bool wordStart = pos == 0 || opensQuote ||
                               (!quoted && (line[pos - 1] == ' ' || line[pos - 1] == '\t' || line[pos - 1] == '['));
        if (line[pos] != '!' || !wordStart) {
            continue;
        }
        const std::size_t nameEnd = std::min(line.find_first_of(" \t[]\"", pos), line.size());
        const std::string name = line.substr(pos, nameEnd - pos);
        if (!StartsWithGald(name)) {
            continue;
        }
        const CommandRow* row = FindCommand(name);
        if (row == nullptr) {
            report(pos, {0, "unknown-bang", "the module offers no bang " + name,
                         std::string("did you mean ") + NearestBang(name) +
                             "? The bangs are listed in section 4 of Galdric.txt"});
            pos = nameEnd - 1;
            continue;
        }
        std::size_t end = line.size();
        if (depth > 0) {
            int inner = 0;
            for (end = nameEnd; end < line.size(); ++end) {
                if (line[end] == '[') {
                    ++inner;
                } else if (line[end] == ']' && inner-- == 0) {
                    break;
                }
            }
        }
        const std::string written = line.substr(nameEnd, end - nameEnd);
        pos = end == line.size() ? end : end - 1;
        if (const std::size_t quote = QuoteHidingComment(rc.written[index], nameEnd, rc.cuts[index]);
            quote != std::string::npos) {
            const char* mark = rc.written[index][quote] == '"' ? "double quote" : "apostrophe";
            report(quote, {0, "quote-hides-comment",
                           std::string("this ") + mark + " opens a quote for the shell, and the ';' after it stands "
                           "inside that quote: the shell does not cut the comment, and the bang gets it too",
                           "put the comment on a line of its own, or write the text without the " + std::string(mark)});
            continue;
        }
        BangFinding cut;
        if (end == line.size() && CheckCommentCut(rc.written[index], nameEnd, rc.cuts[index], cut)) {
            report(cut.at, cut);
        }
        const Expansion expanded = ExpandVariables(written, theme.defined);
        for (const BangFinding& finding : CheckBang(*row, written, expanded, theme)) {
            report(nameEnd + finding.at, finding);
        }
    }
}

// An include line's findings: a variable in its file name defined nowhere
// (once for the theme, as in a bang), or a file that cannot be read.
void CheckInclude(const RcFile& rc, std::size_t index, const Include& include, const ThemeFacts& theme,
                  std::vector<Finding>& findings)
{
    const auto report = [&](std::size_t at, BangFinding what) {
        findings.push_back({rc.path, index + 1, at + 1, std::move(what)});
    };
    for (std::size_t i = 0; i < include.expanded.undefined.size(); ++i) {
        const std::string& variable = include.expanded.undefined[i];
        if (FirstUse(theme, variable)) {
            report(include.at + include.expanded.undefinedAt[i],
                   UndefinedVariable(variable, 0,
                                     "the shell puts nothing in its place, so the included file is '" +
                                         include.expanded.text + "'"));
        }
    }
    if (include.file < 0 && !include.again && include.expanded.undefined.empty()) {
        report(include.at, {0, "missing-include", "the included file '" + include.path + "' cannot be read",
                            "the shell skips it, and nothing it defines is defined; correct the file name"});
    }
}

// Checks the lines of a file in the order the shell reads them: an
// included file's in place of its include line.
void CheckFile(const std::vector<RcFile>& files, std::size_t index, const ThemeFacts& theme,
               std::vector<Finding>& findings)
{
    const RcFile& rc = files[index];
    for (std::size_t i = 0; i < rc.lines.size(); ++i) {
        const std::size_t first = findings.size();
        const auto include = rc.includes.find(i);
        if (include != rc.includes.end()) {
            CheckInclude(rc, i, include->second, theme, findings);
        } else {
            CheckLine(rc, i, theme, findings);
        }
        std::stable_sort(findings.begin() + static_cast<std::ptrdiff_t>(first), findings.end(),
                         [](const Finding& a, const Finding& b) { return a.column < b.column; });
        if (include != rc.includes.end() && include->second.file >= 0) {
            CheckFile(files, static_cast<std::size_t>(include->second.file), theme, findings);
        }
    }
}

void Print(const Finding& f, bool json)
{
    if (json) {
        std::printf("{\"file\": %s, \"line\": %zu, \"column\": %zu, \"check\": %s, \"message\": %s, \"hint\": %s}\n",
                    JsonString(f.file).c_str(), f.line, f.column, JsonString(f.what.check).c_str(),
                    JsonString(f.what.message).c_str(), JsonString(f.what.hint).c_str());
        return;
    }
    std::printf("%s:%zu:%zu: warning: %s [%s]\n", f.file.c_str(), f.line, f.column, f.what.message.c_str(),
                f.what.check.c_str());
    std::printf("%s:%zu:%zu: note: %s\n", f.file.c_str(), f.line, f.column, f.what.hint.c_str());
}

} // namespace

int RunCheck(const CheckOptions& options)
{
    Definitions settings;
    for (auto setting = options.settings.rbegin(); setting != options.settings.rend(); ++setting) {
        settings.emplace(setting->first, setting->second);
    }
    std::vector<std::string> paths;
    for (const std::string& path : options.paths) {
        if (!IsFolder(path)) {
            paths.push_back(path);
            continue;
        }
        // A folder's files that another of them includes are read where
        // they are included, as the shell reads them, not on their own.
        std::vector<std::string> found;
        FindRcFiles(path, found);
        std::vector<std::set<std::string>> includes;
        for (const std::string& file : found) {
            Definitions definitions = settings;
            ThemeReader reader(definitions);
            reader.Read(file);
            std::set<std::string> keys;
            for (const RcFile& rc : reader.files) {
                keys.insert(FileKey(rc.path));
            }
            keys.erase(FileKey(file));
            includes.push_back(std::move(keys));
        }
        for (std::size_t i = 0; i < found.size(); ++i) {
            bool included = false;
            for (std::size_t j = 0; j < found.size(); ++j) {
                included = included || (j != i && includes[j].count(FileKey(found[i])) != 0 &&
                                        includes[i].count(FileKey(found[j])) == 0);
            }
            if (!included) {
                paths.push_back(found[i]);
            }
        }
    }
    Definitions definitions = settings;
    ThemeReader reader(definitions);
    for (const std::string& path : paths) {
        if (!reader.Read(path)) {
            std::fprintf(stderr, "%s: cannot read %s\n", options.program, path.c_str());
            return 2;
        }
    }
    std::set<std::string> reported;
    ThemeFacts theme;
    theme.noEscape = SwitchedOn(definitions, "GaldricNoEscape");
    theme.defined = LookupIn(definitions);
    theme.reported = &reported;
    std::vector<Finding> findings;
    for (const std::size_t root : reader.roots) {
        CheckFile(reader.files, root, theme, findings);
    }
    for (const Finding& finding : findings) {
        Print(finding, options.json);
    }
    return findings.empty() ? 0 : 1;
}

int CheckCommand(const CheckProgram& program, int argc, char** argv, int first)
{
    CheckOptions check;
    OptionReader reader(argc, argv, first);
    for (std::string arg; reader.Next(arg);) {
        if (arg == "--set") {
            std::string operand;
            if (!reader.Value(operand)) {
                return UsageError(program.name, "--set needs a value");
            }
            std::string name;
            std::string value;
            bool hasValue = false;
            if (!SplitSetting(operand, name, value, hasValue)) {
                return UsageError(program.name, "--set needs a name");
            }
            check.settings.emplace_back(name, value);
        } else if (reader.HasInlineValue()) {
            return UsageError(program.name, arg + " takes no value");
        } else if (arg == "--json") {
            check.json = true;
        } else if (arg == "-h" || arg == "--help") {
            std::fputs(program.usage, stdout);
            return 0;
        } else if (arg == "--version" && program.version != nullptr) {
            if (reader.Position() < argc) {
                return UsageError(program.name, "--version takes nothing after it");
            }
            std::puts(program.version);
            return 0;
        } else {
            return UsageError(program.name, "unknown option " + arg + " for check");
        }
    }
    check.paths.assign(argv + reader.Position(), argv + argc);
    if (check.paths.empty()) {
        return UsageError(program.name, "check needs a file or a folder");
    }
    check.program = program.name;
    return RunCheck(check);
}
