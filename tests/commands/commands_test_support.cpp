#include "tests/commands/commands_test_support.h"

#include "platform/win32.h"

#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <ftw.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::deque<int> answers;
Boxes boxes;

int Present(LPCSTR text, LPCSTR caption, UINT type)
{
    EXPECT_STREQ(caption, "User Confirmation");
    if (type == (MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND)) {
        boxes.prompts.emplace_back(text);
        if (answers.empty()) {
            return 0;
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    EXPECT_EQ(type, MB_ICONWARNING | MB_SETFOREGROUND) << text;
    boxes.warnings.emplace_back(text);
    return IDOK;
}

} // namespace

void CommandTest::SetUp()
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    previousFolder = cwd;
    std::string pattern = "/tmp/galdric-commands-XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    folder = pattern;
    ASSERT_EQ(chdir(folder.c_str()), 0);
    SetMessageBoxPresenter(Present);
    Prepare({}, {});
}

void CommandTest::TearDown()
{
    SetMessageBoxPresenter(nullptr);
    ASSERT_EQ(chdir(previousFolder.c_str()), 0);
    nftw(folder.c_str(), [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 16,
         FTW_DEPTH | FTW_PHYS);
}

void CommandTest::Prepare(const Flags& flags, const std::vector<int>& scripted)
{
    moduleState.confirmation = flags.confirmation;
    moduleState.debug = flags.debug;
    moduleState.noEscape = flags.noEscape;
    answers.assign(scripted.begin(), scripted.end());
    boxes = Boxes{};
}

Boxes CommandTest::TakeBoxes()
{
    Boxes taken = boxes;
    boxes = Boxes{};
    return taken;
}

void CommandTest::WriteFile(const std::string& name, const std::string& bytes)
{
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good()) << name;
}

std::string CommandTest::ReadFile(const std::string& name)
{
    std::ifstream file(name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool CommandTest::Exists(const std::string& name)
{
    struct stat info;
    return lstat(name.c_str(), &info) == 0;
}

std::vector<std::string> CommandTest::Entries(const std::string& where)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(where.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}
