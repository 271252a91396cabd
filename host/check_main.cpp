// galdric-check: galdric's check command as a program of its own, for
// theme authors on Windows, where the release holds no stand-in shell. It
// loads nothing of the shell or of the module: it reads the theme's files
// and compiles search texts with the commands and the engine linked in.
#include "host/check.h"
#include "host/command_line.h"

namespace {

constexpr char PROGRAM[] = "galdric-check";

const char VERSION[] = "galdric-check " GALDRIC_VERSION "\n" GALDRIC_COPYRIGHT "; MIT licence, see LICENSE.txt";

const char USAGE[] =
    "usage: galdric-check [--json] [--set NAME=VALUE]... [--] PATH...\n"
    "\n"
    "Reads a theme's files (a file, or every .rc file under a folder; \"-\" reads\n"
    "standard input) as the shell does, following its include lines, and reports\n"
    "the likely mistakes in its Galdric bangs, each with a note on what to do.\n"
    "\n"
    "  --json             one JSON object per finding\n"
    "  --set NAME=VALUE   define a variable, such as one the shell defines itself\n"
    "                     ($LiteStepDir$, $ThemeDir$); wins over the files' own;\n"
    "                     repeatable\n"
    "  -h, --help, --version\n"
    "  --                 ends the options\n"
    "Every option with a value may also be written --name=value.\n"
    "\n"
    "Exit status: 0 nothing found, 1 something found, 2 usage, unreadable file or\n"
    "standard output not written.\n";

} // namespace

int main(int argc, char** argv)
{
    KeepRunningOnAClosedPipe();
    return Finished(PROGRAM, CheckCommand({PROGRAM, USAGE, VERSION}, argc, argv, 1));
}
