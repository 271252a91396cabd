#include "host/boxes.h"
#include "host/desktop.h"

#include <cstdio>
#include <dlfcn.h>
#include <iostream>
#include <string>
#include <unistd.h>

std::string DefaultModulePath()
{
    char self[4096];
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
    static char instance;
    return reinterpret_cast<HINSTANCE>(&instance);
}

namespace {

BoxAnswer AskOnTerminal(const BoxRequest& box)
{
    if (!box.question) {
        return BoxAnswer::Ok;
    }
    if (!isatty(STDIN_FILENO)) {
        return BoxAnswer::None;
    }
    std::string reply;
    for (;;) {
        std::fprintf(stderr, "(y/n) ");
        if (!std::getline(std::cin, reply)) {
            return BoxAnswer::None;
        }
        if (reply == "y" || reply == "Y" || reply == "yes") {
            return BoxAnswer::Yes;
        }
        if (reply == "n" || reply == "N" || reply == "no") {
            return BoxAnswer::No;
        }
    }
}

int PresentBox(LPCSTR text, LPCSTR caption, UINT type)
{
    const BoxRequest box{caption, text, (type & MB_TYPEMASK) == MB_YESNO};
    PrintBox(box);
    const BoxAnswer answer = BoxesAreInteractive() ? AskOnTerminal(box) : NextScriptedAnswer(box);
    RecordAnswer(box, answer);
    switch (answer) {
    case BoxAnswer::Yes: return IDYES;
    case BoxAnswer::No: return IDNO;
    case BoxAnswer::Ok: return IDOK;
    case BoxAnswer::None: break;
    }
    return 0;
}

} // namespace

void InterceptMessageBoxes()
{
    SetMessageBoxPresenter(PresentBox);
}
