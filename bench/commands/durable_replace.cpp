// The floor of the small-file benchmark: what replacing a file safely costs
// at the least. COUNT times: read the whole file, change one byte of it,
// write it to a new file beside it, flush that, rename it over the file and
// flush the folder. Prints the seconds all of it took.
//
//   durable_replace FILE COUNT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Fail(const char* what)
{
    std::perror(what);
    return false;
}

bool ReplaceOnce(const std::string& path, const std::string& folder, int round)
{
    const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (in < 0 || fstat(in, &info) != 0) {
        return Fail("open");
    }
    std::string content(static_cast<std::size_t>(info.st_size), '\0');
    for (std::size_t at = 0; at < content.size();) {
        const ssize_t got = read(in, &content[at], content.size() - at);
        if (got <= 0) {
            return Fail("read");
        }
        at += static_cast<std::size_t>(got);
    }
    close(in);
    content[content.size() / 2] = static_cast<char>('a' + round % 2);
    const std::string temporary = path + ".new";
    const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0 || write(out, content.data(), content.size()) != static_cast<ssize_t>(content.size()) ||
        fsync(out) != 0 || close(out) != 0) {
        return Fail("write");
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        return Fail("rename");
    }
    const int entries = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (entries < 0 || fsync(entries) != 0) {
        return Fail("fsync folder");
    }
    close(entries);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: durable_replace FILE COUNT\n");
        return 2;
    }
    const std::string path = argv[1];
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    const int count = std::atoi(argv[2]);
    const auto start = std::chrono::steady_clock::now();
    for (int round = 0; round < count; ++round) {
        if (!ReplaceOnce(path, folder, round)) {
            return 1;
        }
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    std::printf("%.6f\n", spent.count());
    return 0;
}
