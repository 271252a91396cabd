// The codec of marked files on random bytes. As text after a UTF-16 mark of
// either byte order, the bytes either decode to UTF-8 that encodes back to
// exactly them, or are refused with one of the two reasons; as UTF-8, they
// either encode to UTF-16 that decodes back to exactly them, or are not
// UTF-8. And a whole command on a file of those bytes behind the mark,
// asked about every line with no one to answer, either leaves every byte
// as it was or refuses the file with a warning and leaves it all the same.
//
// Input: a byte whose low bit picks the byte order, then the bytes.
#include "commands/commands.h"
#include "commands/text_encoding.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void Require(bool holds, const char* what)
{
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

class SilentDialogs final : public Dialogs {
public:
    Answer Ask(const std::string&) override { return Answer::NONE; }
    void Warn(const std::string& warning) override { warnings.push_back(warning); }

    std::vector<std::string> warnings;
};

bool StartsWith(const std::string& text, const char* head)
{
    return text.rfind(head, 0) == 0;
}

// Plain storage, so that it outlives the exit handler that clears it away.
char folder[] = "/tmp/galdric-decode-fuzz-XXXXXX";
char scratch[sizeof folder + 6];

const char* ScratchFile()
{
    static const bool ready = [] {
        if (mkdtemp(folder) == nullptr) {
            Require(false, "a scratch folder");
        }
        std::snprintf(scratch, sizeof scratch, "%s/f.txt", folder);
        std::atexit([] {
            std::remove(scratch);
            std::remove(folder);
        });
        return true;
    }();
    static_cast<void>(ready);
    return scratch;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const bool bigEndian = (data[0] & 1) != 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::string utf8;
    std::string refusal;
    if (DecodeUtf16(bytes.data(), bytes.size(), bigEndian, 2, utf8, refusal)) {
        std::string back;
        Require(EncodeUtf16(utf8.data(), utf8.size(), bigEndian, back), "decoded text encodes");
        Require(back == bytes, "decoded text encodes back to the same bytes");
    } else {
        Require(StartsWith(refusal, "The file is marked as UTF-16, but "), "a refusal says why");
    }

    std::string utf16;
    if (EncodeUtf16(bytes.data(), bytes.size(), bigEndian, utf16)) {
        std::string back;
        std::string none;
        Require(DecodeUtf16(utf16.data(), utf16.size(), bigEndian, 2, back, none), "encoded text decodes");
        Require(back == bytes, "encoded text decodes back to the same bytes");
    }

    const std::string before = (bigEndian ? "\xFE\xFF" : "\xFF\xFE") + bytes;
    {
        std::ofstream file(ScratchFile(), std::ios::binary | std::ios::trunc);
        file.write(before.data(), static_cast<std::streamsize>(before.size()));
        Require(file.good(), "scratch file written");
    }
    SilentDialogs dialogs;
    const std::string args = std::string("@") + ScratchFile() + "@";
    DeleteLines(args.c_str(), Scope::EveryMatch, EditSettings{true, false, false}, dialogs);
    std::ifstream file(ScratchFile(), std::ios::binary);
    const std::string after{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    Require(after == before, "a run that changes no line changes no byte");
    const std::string refused = EncodingRefusal(before.data(), before.size());
    Require(dialogs.warnings.size() == (refused.empty() ? 0u : 1u), "a file is refused exactly when the codec says");
    return 0;
}
