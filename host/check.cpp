// galdric check: reading a theme's rc files as the shell does and reporting each bang's mistakes.
#include "host/check.h"

#include "host/bang_checks.h"
#include "host/boxes.h"
#include "host/shell_text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sys/stat.h>

namespace {

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    }
};

using Definitions = std::map<std::string, std::string, CaseInsensitiveLess>;

struct Finding {
    std::string file;
    std::size_t line;
    std::size_t column;
    BangFinding what;
};

struct RcFile {
    std::string path;
    std::vector<std::string> written;  // each line as it stands in the file
    std::vector<std::string> lines;    // each cut at its comment
    std::vector<std::size_t> cuts;     // where each line's comment began, or npos
};

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool EndsWithRc(const std::string& name)
{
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
    std::sort(names.begin(), names.end());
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

bool ReadRcFile(const std::string& path, RcFile& rc)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    rc.path = path;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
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

bool StartsWithGald(const std::string& word)
{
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
void CheckLine(const RcFile& rc, std::size_t index, const ThemeFacts& theme, std::vector<Finding>& findings)
{
    const std::string& line = rc.lines[index];
    const auto report = [&](std::size_t at, BangFinding what) {
        findings.push_back({rc.path, index + 1, at + 1, std::move(what)});
    };
    int depth = 0;
    for (std::size_t pos = 0; pos < line.size(); ++pos) {
        if (line[pos] == '[') {
            ++depth;
            continue;
        }
        if (line[pos] == ']') {
            depth = std::max(0, depth - 1);
            continue;
        }
        const bool wordStart = pos == 0 || line[pos - 1] == ' ' || line[pos - 1] == '\t' || line[pos - 1] == '[' ||
                               line[pos - 1] == '"';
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
                         "the bangs are listed in section 4 of Galdric.txt"});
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
        BangFinding cut;
        if (end == line.size() && CheckCommentCut(rc.written[index], nameEnd, rc.cuts[index], cut)) {
            report(cut.at, cut);
        }
        const Expansion expanded = ExpandVariables(written, theme.defined);
        for (const BangFinding& finding : CheckExpansion(expanded)) {
            report(nameEnd + finding.at, finding);
        }
        for (const BangFinding& finding : CheckBang(*row, written, expanded, theme)) {
            report(nameEnd + finding.at, finding);
        }
        pos = end == line.size() ? end : end - 1;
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
    std::vector<std::string> paths;
    for (const std::string& path : options.paths) {
        if (IsFolder(path)) {
            FindRcFiles(path, paths);
        } else {
            paths.push_back(path);
        }
    }
    std::vector<RcFile> files;
    Definitions definitions;
    for (const std::string& path : paths) {
        RcFile rc;
        if (!ReadRcFile(path, rc)) {
            std::fprintf(stderr, "galdric: cannot read %s\n", path.c_str());
            return 2;
        }
        for (const std::string& line : rc.written) {
            std::string name;
            std::string value;
            if (ReadDefinition(line, name, value)) {
                definitions[name] = value;
            }
        }
        files.push_back(std::move(rc));
    }
    for (const auto& [name, value] : options.settings) {
        definitions[name] = value;
    }
    ThemeFacts theme;
    theme.noEscape = SwitchedOn(definitions, "GaldricNoEscape");
    theme.defined = [&definitions](const std::string& name, std::string& value) {
        const auto definition = definitions.find(name);
        if (definition == definitions.end()) {
            return false;
        }
        value = definition->second;
        return true;
    };
    std::vector<Finding> findings;
    for (const RcFile& rc : files) {
        for (std::size_t i = 0; i < rc.lines.size(); ++i) {
            const std::size_t first = findings.size();
            CheckLine(rc, i, theme, findings);
            std::stable_sort(findings.begin() + static_cast<std::ptrdiff_t>(first), findings.end(),
                             [](const Finding& a, const Finding& b) { return a.column < b.column; });
        }
    }
    for (const Finding& finding : findings) {
        Print(finding, options.json);
    }
    return findings.empty() ? 0 : 1;
}
