// galdric: plays the shell for one run, so that a bang command can be fired
// from a terminal or a test against the real module through its real
// entry points; or, with --explain, only shows how the bangs would be read.
#include "host/bangs.h"
#include "host/boxes.h"
#include "host/check.h"
#include "host/command_line.h"
#include "host/desktop.h"
#include "host/dry_run.h"
#include "host/explain.h"
#include "host/lsapi_host.h"
#include "host/shell_text.h"
#include "platform/code_page.h"
#include "platform/windows_api.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// 2 and 3 end a run at once; of the other statuses the most telling wins:
// an unknown command, then a question nobody answered (the module went on
// as for a box it could not show, which the script did not choose), then a
// warning the module showed, then a change a dry run would make.
constexpr int EXIT_CHANGES = 1;
constexpr int EXIT_MODULE = 3;
constexpr int EXIT_UNKNOWN_COMMAND = 4;
constexpr int EXIT_WARNING = 5;
constexpr int EXIT_UNANSWERED = 6;

constexpr char PROGRAM[] = "galdric";

using InitModuleEx = int(GALDRIC_CDECL*)(HWND, HINSTANCE, LPCSTR);
using QuitModule = int(GALDRIC_CDECL*)(HINSTANCE);

// The exit status part spells out the EXIT_ constants and the order in which FireBangs ranks them,
// so a change to either has to be made here as well.
const char USAGE[] =
    "usage: galdric [OPTIONS] [--] COMMAND [ARGUMENTS]\n"
    "       galdric [OPTIONS] --script FILE\n"
    "       galdric [OPTIONS] --about\n"
    "       galdric check [--json] [--set NAME=VALUE]... PATH...\n"
    "\n"
    "Loads the Galdric module as the shell does, fires bang commands and unloads it.\n"
    "COMMAND is a bang name such as !GaldAppend (any letter case); the words after\n"
    "it, joined by single blanks, are the argument text. As the shell does, galdric\n"
    "expands $name$ in it (a setting, else an environment variable, else nothing;\n"
    "$$ is a $; a $ with no closing one is dropped with the rest), and cuts a script\n"
    "line at a ; outside quotes and [ ] brackets.\n"
    "\n"
    "check reads a theme's files (a file, or every .rc file under a folder; \"-\"\n"
    "reads standard input) as the shell does and reports the likely mistakes in\n"
    "its Galdric bangs. galdric-check, in the release, is the same check alone.\n"
    "\n"
    "  --script FILE      one bang a line (\"-\" reads standard input), all in one load\n"
    "  --dry-run          run the bangs on copies of their files and print a unified\n"
    "                     diff of what they would write; the files stay untouched\n"
    "  --explain          print how each bang's arguments are cut and what its search\n"
    "                     text compiles to; loads no module, touches no file\n"
    "  --json             with --explain: one JSON object per bang\n"
    "  --raw              pass the argument text on untouched: no expansion, no\n"
    "                     comment cut\n"
    "  --rc FILE          read settings from FILE (\"Name value\" lines); repeatable\n"
    "  --set NAME[=VALUE] define a setting; repeatable; the last definition wins\n"
    "  --answer yes|no    the answer to the next Yes/No box; repeatable\n"
    "  --batch            never show a box to the user; unanswered questions fail\n"
    "  --box-log FILE     append every box to FILE as one JSON object a line\n"
    "  --about            print the revision reply of every module window and exit\n"
    "  --module PATH      the module to load (default: the one beside galdric)\n"
    "  --code-page N      the shell's ANSI code page (natively; default UTF-8): the\n"
    "                     bangs' texts and files without a mark are read in it, as\n"
    "                     Windows reads them in the system's, such as 932 or 1252\n"
    "  -h, --help, --version\n"
    "  --                 ends the options: the next word is COMMAND\n"
    "Every option with a value may also be written --name=value.\n"
    "\n"
    "Exit status: 0 success (--dry-run: no file would change), 1 --dry-run: a file\n"
    "would change, 2 usage, unreadable file, no copy for --dry-run or standard output\n"
    "not written, 3 module failed to load or start, 4 unknown command, 5 the module\n"
    "showed a warning, 6 a question was left without an answer. 2 and 3\n"
    "stop the run at once; of the others 4 wins over 6, 6 over 5, and 5 over 1.\n"
    "check: 0 nothing found, 1 something found, 2 usage or unreadable file.\n";

// What ParseOptions leaves for main to act on. Settings, scripted answers, the box log, batch mode
// and the code page are not kept here: those options take effect the moment they are read.
struct Options {
    std::string modulePath;
    std::string scriptPath;
    std::string command;
    std::string line;  // "COMMAND ARGUMENTS", as a script line gives a bang
    // Kept apart from command because the word given may be an empty string, which still counts as
    // a COMMAND.
    bool haveCommand = false;
    bool about = false;
    bool dryRun = false;
    bool explain = false;
    bool json = false;
    bool raw = false;
    int commandIndex = 0;  // where COMMAND stands in argv
};

// Decides whether ParseOptions asks the reader for an operand. An option added here needs its own
// branch in ApplyOption too, or its operand is taken for the script's path.
bool TakesValue(const std::string& option)
{
    for (const char* name : {"--rc", "--set", "--answer", "--box-log", "--module", "--script", "--code-page"}) {
        if (option == name) {
            return true;
        }
    }
    return false;
}

// The shell's ANSI code page, as a number that the system's converter
// knows. Windows takes it from the system (GetACP), so there it can only be
// the one the process has.
int SetCodePage(const std::string& operand)
{
    const std::string usage = "--code-page takes the number of a Windows code page, such as 932 or 1252";
    // At most five digits and nothing else, so std::stoul below can neither throw nor meet a sign
    // or a blank.
    if (operand.empty() || operand.size() > 5 || operand.find_first_not_of("0123456789") != std::string::npos) {
        return UsageError(PROGRAM, usage);
    }
    const auto codePage = static_cast<UINT>(std::stoul(operand));
#if defined(_WIN32)
    if (codePage != GetACP()) {
        return UsageError(PROGRAM, "on Windows the code page is the system's: " + std::to_string(GetACP()));
    }
#else
    // The page has to be set before it can be tried out. If converting a single "A" fails, UTF-8
    // is put back before the error is reported.
    SetAnsiCodePage(codePage);
    std::string converted;
    if (!AnsiToUtf8Exact("A", converted)) {
        SetAnsiCodePage(CP_UTF8);
        return UsageError(PROGRAM, "the system has no tables for the code page " + operand);
    }
#endif
    // As in ApplyOption and ParseOptions, -1 means go on; a status of 0 or more ends the run.
    return -1;
}

// Carries out one option that has a value. Returns an exit status when the operand is refused, or
// -1 to go on.
int ApplyOption(const std::string& option, const std::string& operand, Options& options)
{
    if (option == "--rc") {
        // The file is loaded at once rather than noted for later, so a --set after this --rc
        // overrides it and one before it is overridden.
        if (!HostLoadRcFile(operand.c_str())) {
            return UsageError(PROGRAM, "cannot read settings file " + operand);
        }
    } else if (option == "--set") {
        std::string name;
        std::string value;
        bool hasValue = false;
        if (!SplitSetting(operand, name, value, hasValue)) {
            return UsageError(PROGRAM, "--set needs a name");
        }
        // A name given without a value goes on as null, which the host counts as switched on.
        HostSetSetting(name.c_str(), hasValue ? value.c_str() : nullptr);
    } else if (option == "--answer") {
        if (operand != "yes" && operand != "no") {
            return UsageError(PROGRAM, "--answer takes yes or no");
        }
        // Each --answer adds one answer, so the order on the command line is the order in which
        // the boxes get them.
        AddScriptedAnswer(operand == "yes");
    } else if (option == "--box-log") {
        SetBoxLog(operand);
    } else if (option == "--module") {
        options.modulePath = operand;
    } else if (option == "--code-page") {
        return SetCodePage(operand);
    } else {
        // TakesValue lets just one other option reach this point, --script.
        options.scriptPath = operand;
    }
    return -1;
}

// Applies the options in the order given, so that of several definitions
// of one setting the last wins. Returns an exit status, or -1 to go on.
int ParseOptions(int argc, char** argv, Options& options)
{
    // Starts at 1 to pass over the program's name in argv[0].
    OptionReader reader(argc, argv, 1);
    for (std::string arg; reader.Next(arg);) {
        if (TakesValue(arg)) {
            std::string operand;
            if (!reader.Value(operand)) {
                return UsageError(PROGRAM, arg + " needs a value");
            }
            // SetCodePage and the other refusals have already printed their message; the status
            // only has to be handed up.
            if (const int status = ApplyOption(arg, operand, options); status >= 0) {
                return status;
            }
            continue;
        }
        // Refuses forms such as --json=1, where the value would otherwise be dropped without a
        // word.
        if (reader.HasInlineValue()) {
            return UsageError(PROGRAM, arg + " takes no value");
        }
        if (arg == "--help" || arg == "-h") {
            std::fputs(USAGE, stdout);
            return 0;
        }
        if (arg == "--version") {
            // Position() is the index of the next unread argument, so anything below argc means
            // that more follows.
            if (reader.Position() < argc) {
                return UsageError(PROGRAM, "--version takes nothing after it");
            }
            std::puts("galdric " GALDRIC_VERSION);
            std::puts(GALDRIC_COPYRIGHT "; MIT licence, see LICENSE");
            return 0;
        }
        if (arg == "--about") {
            options.about = true;
        } else if (arg == "--dry-run") {
            options.dryRun = true;
        } else if (arg == "--explain") {
            options.explain = true;
        } else if (arg == "--json") {
            options.json = true;
        } else if (arg == "--raw") {
            options.raw = true;
        } else if (arg == "--batch") {
            SetBatchMode();
        } else {
            return UsageError(PROGRAM, "unknown option " + arg);
        }
    }
    // The reader stops at the first word that is not an option. That word is COMMAND, and what
    // follows belongs to it even if it starts with dashes.
    if (const int i = reader.Position(); i < argc) {
        options.command = argv[i];
        options.commandIndex = i;
        options.haveCommand = true;
        // Adds up the final length so that the line is built in one allocation. For !GaldAppend a
        // b that is 11 + 2 + 2 = 15, the exact size. The extra 1 in the reserve is for a command
        // alone, which still gets its blank: 11 + 1 = 12.
        std::size_t length = options.command.size();
        for (int word = i + 1; word < argc; ++word) {
            length += 1 + std::strlen(argv[word]);
        }
        options.line.reserve(length + 1);
        options.line = options.command + " ";
        for (int word = i + 1; word < argc; ++word) {
            if (word > i + 1) {
                options.line += ' ';
            }
            options.line += argv[word];
        }
    }
    // Exactly one of the three must be given. The word check counts as a COMMAND here, and main
    // picks it out afterwards.
    const int modes = (options.haveCommand ? 1 : 0) + (!options.scriptPath.empty() ? 1 : 0) + (options.about ? 1 : 0);
    if (modes != 1) {
        return UsageError(PROGRAM, modes == 0 ? "nothing to do" : "give one of COMMAND, --script and --about");
    }
    // The remaining tests refuse pairs that contradict each other, whichever order they were given
    // in, which is why they wait until all options are read.
    if (options.dryRun && options.explain) {
        return UsageError(PROGRAM, "give one of --dry-run and --explain");
    }
    if ((options.dryRun || options.explain) && options.about) {
        return UsageError(PROGRAM, "--dry-run and --explain take COMMAND or --script");
    }
    if (options.json && !options.explain) {
        return UsageError(PROGRAM, "--json goes with --explain");
    }
    return -1;
}

// Reads the whole script before anything is loaded or fired. False means that the file could not
// be opened.
bool ReadScript(const std::string& path, bool raw, const VariableLookup& lookup, std::vector<Bang>& bangs)
{
    std::ifstream file;
    std::istream* in = &std::cin;
    if (path != "-") {
        // Opened as binary so that the bytes arrive unchanged on every platform; the CR of a CR LF
        // ending is taken off below.
        file.open(path, std::ios::binary);
        if (!file) {
            return false;
        }
        in = &file;
    }
    std::string line;
    while (std::getline(*in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // The true says that this is a script line, in which a comment may be cut; main passes
        // false for a COMMAND from the terminal.
        Bang bang = ReadBang(std::move(line), true, raw, lookup);
        // A line that yields no command adds no bang and so cannot count as an unknown command.
        if (!bang.command.empty()) {
            bangs.push_back(std::move(bang));
        }
    }
    return true;
}

// The stand-in shell's variables: its settings, then the environment.
bool LookUpVariable(const std::string& name, std::string& value)
{
    // The first call, with no buffer, only asks for the length. For the value abc it answers 3,
    // the buffer gets 4 bytes for the closing NUL, and the resize takes it back to 3. A variable
    // with an empty value has length 0 and still counts as found.
    const int length = HostLookUpVariable(name.c_str(), nullptr, 0);
    if (length < 0) {
        return false;
    }
    value.assign(static_cast<std::size_t>(length) + 1, '\0');
    HostLookUpVariable(name.c_str(), &value[0], length + 1);
    value.resize(static_cast<std::size_t>(length));
    return true;
}

// Needs the module started and still loaded, since its windows must have asked the shell for
// messages and must be there to answer.
int PrintRevisions()
{
    for (int i = 0; i < HostMessageWindowCount(); ++i) {
        // Starts empty, so a window that writes nothing prints a blank line. The precision in the
        // printf stops at the buffer's end even if the reply fills it without a NUL.
        char reply[REVISION_BUFFER_SIZE] = "";
        SendMessageA(HostMessageWindow(i), LM_GETREVID, 0, reinterpret_cast<LPARAM>(reply));
        std::printf("%.*s\n", REVISION_BUFFER_SIZE, reply);
    }
    return 0;
}

// Fires the bangs, each on its copy in a dry run; returns the status.
int FireBangs(std::vector<Bang> bangs, DryRun* dryRun)
{
    // Firing needs only each command and its text: what the reading kept
    // for --explain goes before the module makes copies of its own. (A
    // string assigned an empty one keeps its buffer; a swap gives it back.)
    for (Bang& bang : bangs) {
        std::string().swap(bang.written);
        std::string().swap(bang.expansion.text);
        bang.expansion = Expansion();
    }
    bool unknown = false;
    for (Bang& bang : bangs) {
        // Redirect has to come before the firing, which passes on bang.arguments as it then
        // stands. If it fails the remaining bangs are not fired, but main still shuts the module
        // down.
        if (dryRun != nullptr && !dryRun->Redirect(bang)) {
            return EXIT_USAGE;
        }
        if (!HostFireBang(bang.command.c_str(), bang.arguments.c_str())) {
            std::fprintf(stderr, "galdric: unknown command %s\n", bang.command.c_str());
            // Only noted, so that the rest of the bangs still run.
            unknown = true;
        }
    }
    // Called before the status is chosen, so the diff is printed even when an unknown command or a
    // warning decides the result.
    const bool changed = dryRun != nullptr && dryRun->PrintChanges();
    // The first condition that holds wins, in the order that the comment on the EXIT_ constants
    // gives.
    return unknown               ? EXIT_UNKNOWN_COMMAND
           : QuestionUnanswered() ? EXIT_UNANSWERED
           : WarningShown()       ? EXIT_WARNING
           : changed              ? EXIT_CHANGES
                                  : 0;
}

} // namespace

int main(int argc, char** argv)
{
#if defined(SIGXFSZ)
    // A shell keeps running when a write goes past the file-size limit: the
    // write fails, and the module reports it, instead of the signal ending
    // the process with the edit half done.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    KeepRunningOnAClosedPipe();
    Options options;
    if (const int status = ParseOptions(argc, argv, options); status >= 0) {
        return Finished(PROGRAM, status);
    }
    // Comes before any bang is read, since check takes paths. Its own arguments begin after the
    // word check, while options in front of it have already been applied.
    if (options.command == "check") {
        return Finished(PROGRAM, CheckCommand({PROGRAM, USAGE, nullptr}, argc, argv, options.commandIndex + 1));
    }
    std::vector<Bang> bangs;
    if (options.haveCommand) {
        // The move empties options.line, which is not used again; options.command is a separate
        // string.
        bangs.push_back(ReadBang(std::move(options.line), false, options.raw, LookUpVariable));
    } else if (!options.scriptPath.empty() && !ReadScript(options.scriptPath, options.raw, LookUpVariable, bangs)) {
        return UsageError(PROGRAM, "cannot read script " + options.scriptPath);
    }
    if (options.explain) {
        // Reads the setting as --rc and --set left it, so it has to follow ParseOptions. It gives
        // the mode for the first bang.
        const bool noEscape = GetRCBoolDef("GaldricNoEscape", FALSE) != FALSE;
        return Finished(PROGRAM, ExplainBangs(bangs, noEscape, options.json, LookUpVariable) ? 0 : EXIT_UNKNOWN_COMMAND);
    }
    // Declared here rather than inside the dry-run branch because FireBangs uses it by pointer,
    // and it outlives the module's shutdown.
    DryRun dryRun;
    if (options.dryRun && !dryRun.Begin()) {
        std::fprintf(stderr, "galdric: cannot make a folder for the copies in the temporary folder\n");
        return EXIT_USAGE;
    }

    // Done before the module is loaded, so that a box shown while it starts is caught as well.
    InterceptMessageBoxes();
    HostOpenShell(ShellInstance());

    const std::string modulePath = options.modulePath.empty() ? DefaultModulePath() : options.modulePath;
    std::string error;
    HINSTANCE module = LoadModule(modulePath, error);
    if (module == nullptr) {
        std::fprintf(stderr, "galdric: cannot load %s: %s\n", modulePath.c_str(), error.c_str());
        HostCloseShell();
        return EXIT_MODULE;
    }
    auto init = reinterpret_cast<InitModuleEx>(ModuleEntry(module, "initModuleEx"));
    auto quit = reinterpret_cast<QuitModule>(ModuleEntry(module, "quitModule"));
    // Both entries are looked up before either is called, so a module that could not be shut down
    // is never started.
    if (init == nullptr || quit == nullptr) {
        std::fprintf(stderr, "galdric: %s lacks initModuleEx or quitModule\n", modulePath.c_str());
        UnloadModule(module);
        HostCloseShell();
        return EXIT_MODULE;
    }
    // The module is told its own folder: mods/galdric.dll gives mods, and a bare file name gives
    // the current folder. Both kinds of slash are accepted.
    const std::size_t slash = modulePath.find_last_of("/\\");
    const std::string folder = slash == std::string::npos ? std::string(".") : modulePath.substr(0, slash);

    int status = 0;
    // Any result other than 0 counts as a failed start, and then no bang is fired.
    if (init(GetLitestepWnd(), module, folder.c_str()) != 0) {
        std::fprintf(stderr, "galdric: initModuleEx of %s failed\n", modulePath.c_str());
        status = EXIT_MODULE;
    } else if (options.about) {
        status = PrintRevisions();
    } else {
        status = FireBangs(std::move(bangs), options.dryRun ? &dryRun : nullptr);
    }
    // The order matters: quitModule is code inside the module, so it must run before the
    // unloading, and the shell stays open until the module can no longer call it.
    quit(module);
    UnloadModule(module);
    HostCloseShell();
    return Finished(PROGRAM, status);
}
