// The stand-in shell's desktop on POSIX: loading the module, scratch folders, files, the terminal.
#include "host/boxes.h"
#include "host/desktop.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <ftw.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

// Carries out the desktop functions with POSIX calls and answers the module's message boxes
// without a window. InterceptMessageBoxes registers PresentBox, which prints a box, takes its
// answer from the terminal or the script, and records it; a box shown before that call does not
// come this way. StateOf and AbsolutePath share FolderOf, to deal with files that do not exist
// yet.
std::string DefaultModulePath()
{
    char self[4096];
    // readlink writes no terminator, so the length bounds the string. On failure the path stays
    // empty and the result is "./Galdric.so".
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = length > 0 ? std::string(self, static_cast<std::size_t>(length)) : std::string();
    const std::size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/Galdric.so";
}

HINSTANCE LoadModule(const std::string& path, std::string& error)
{
    // A bare name would send dlopen searching the library path instead of
    // the current folder, which is not what the user asked for.
    const std::string name = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes an unresolved function fail here, with a reason to report, and not at some
    // later call.
    void* module = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        error = dlerror();
    }
    return static_cast<HINSTANCE>(module);
}

void* ModuleEntry(HINSTANCE module, const char* name)
{
    return dlsym(module, name);
}

void UnloadModule(HINSTANCE module)
{
    dlclose(module);
}

HINSTANCE ShellInstance()
{
    // Just the address counts: a non-null handle that nothing else shares.
    static char instance;
    return reinterpret_cast<HINSTANCE>(&instance);
}

std::string MakeScratchFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/galdric-dry-run-XXXXXX";
    // mkdtemp replaces the X's in place, so folder holds the real name afterwards.
    if (mkdtemp(&folder[0]) == nullptr) {
        return "";
    }
    return folder + "/";
}

void RemoveScratchFolder(const std::string& folder)
{
    // Contents come before their folder, since remove takes only empty folders, and symbolic links
    // are removed themselves, not followed.
    nftw(folder.c_str(), [](const char* path, const struct stat*, int, FTW*) { return std::remove(path); }, 16,
         FTW_DEPTH | FTW_PHYS);
}

namespace {

// The folder a name lies in, as the name gives it.
std::string FolderOf(const std::string& name)
{
    // "a/b.rc" gives "a", "b.rc" gives ".", and "/b.rc" gives "/".
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
}

std::string RealPath(const std::string& name)
{
    char resolved[PATH_MAX];
    return realpath(name.c_str(), resolved) != nullptr ? resolved : "";
}

} // namespace

PathState StateOf(const std::string& name)
{
    struct stat info;
    if (stat(name.c_str(), &info) == 0) {
        std::FILE* file = S_ISREG(info.st_mode) ? std::fopen(name.c_str(), "rb") : nullptr;
        if (file == nullptr) {
            return PathState::Unusable;
        }
        std::fclose(file);
        return PathState::Readable;
    }
    // errno is read before the next stat can change it. ENOENT also stands for a missing folder,
    // so the folder is checked by itself.
    const bool absent = errno == ENOENT && !name.empty();
    return absent && stat(FolderOf(name).c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? PathState::Missing
                                                                                      : PathState::Unusable;
}

std::string AbsolutePath(const std::string& name)
{
    if (const std::string path = RealPath(name); !path.empty()) {
        return path;
    }
    // realpath fails for a file not yet made, so its folder is resolved instead: "./new.rc" in /t
    // gives "/t/new.rc". Without a slash, npos + 1 is 0 and the whole name is kept.
    const std::string folder = RealPath(FolderOf(name));
    return folder.empty() ? name : folder + "/" + name.substr(name.rfind('/') + 1);
}

std::string FileIdentity(const std::string& name)
{
    return AbsolutePath(name);
}

void WriteStandardOutput(const std::string& bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

namespace {

// The user's answer, as MessageBoxA gives it.
int AskOnTerminal(const BoxRequest& box)
{
    if (!box.question) {
        return IDOK;
    }
    // Without a terminal there is nobody to ask; 0 means no answer, as at the end of input below.
    if (!isatty(STDIN_FILENO)) {
        return 0;
    }
    std::string reply;
    for (;;) {
        std::fprintf(stderr, "(y/n) ");
        if (!std::getline(std::cin, reply)) {
            return 0;
        }
        if (reply == "y" || reply == "Y" || reply == "yes") {
            return IDYES;
        }
        if (reply == "n" || reply == "N" || reply == "no") {
            return IDNO;
        }
    }
}

int PresentBox(LPCSTR text, LPCSTR caption, UINT type)
{
    // The mask drops icon and default button bits, so MB_YESNO | MB_ICONQUESTION still counts as a
    // question.
    const BoxRequest box{caption, TextAsShown(text), (type & MB_TYPEMASK) == MB_YESNO};
    PrintBox(box);
    const int answer = BoxesAreInteractive() ? AskOnTerminal(box) : NextScriptedAnswer(box);
    RecordAnswer(box, answer);
    return answer;
}

} // namespace

void InterceptMessageBoxes()
{
    SetMessageBoxPresenter(PresentBox);
}
