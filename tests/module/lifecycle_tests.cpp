/*
 * Drives the module through load, init and quit against a host that logs the shell calls made to
 * it, and compares the log with the expected entries and their order. The fixture opens the shell
 * and clears the log, so each of its tests starts from an empty one. ShellCalls takes a snapshot
 * of the log, and Prefixed builds the expected entries from BANGS.
 */
#include "host/lsapi_host.h"
#include "module/entry.h"
#include "module/module_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The order counts: the tests compare whole lists, for adding and for removing alike.
const std::vector<std::string> BANGS = {
    "!GaldAppend", "!GaldInsertAfter", "!GaldInsertBefore", "!GaldDelete", "!GaldDeleteAll",
    "!GaldReplace", "!GaldReplaceAll", "!GaldSaveEvar", "!GaldToggleNoEscape",
};

// Copies the log into strings of its own, so a later HostClearCalls leaves the result intact.
std::vector<std::string> ShellCalls()
{
    std::vector<std::string> calls;
    for (int i = 0; i < HostCallCount(); ++i) {
        calls.emplace_back(HostCall(i));
    }
    return calls;
}

// The prefix brings its own space: "AddBangCommand " gives "AddBangCommand !GaldAppend" first.
std::vector<std::string> Prefixed(const std::string& prefix)
{
    std::vector<std::string> calls;
    for (const std::string& bang : BANGS) {
        calls.push_back(prefix + bang);
    }
    return calls;
}

// Each test runs in a process of its own, so the shell has seen nothing but
// the library load when a test starts.
TEST(ModuleLoad, ReadsTheThreeSettingsInOrderWhenLoaded)
{
    // A plain TEST, because the fixture's SetUp would clear the calls logged during the load.
    const std::vector<std::string> expected = {"GetRCBoolDef GaldricConfirmation", "GetRCBoolDef GaldricDebug",
                                               "GetRCBoolDef GaldricNoEscape"};
    EXPECT_EQ(ShellCalls(), expected);
    EXPECT_FALSE(moduleState.confirmation);
    EXPECT_FALSE(moduleState.debug);
    EXPECT_FALSE(moduleState.noEscape);
}

class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HostOpenShell(instance));
        HostClearCalls();
    }
    void TearDown() override
    {
        HostCloseShell();
        // Done here so that the variable goes away even when a failed ASSERT ends the test early.
        unsetenv("GALDRIC_NO_DESKTOP");
    }

    // Its address makes a non-null handle for the fixture's lifetime.
    char marker = 0;
    HINSTANCE instance = reinterpret_cast<HINSTANCE>(&marker);
};

TEST_F(LifecycleTest, InitAsksForTheRevisionQueryThenRegistersTheBangsInOrder)
{
    // Success is 0 from initModuleEx but non-zero from quitModule.
    ASSERT_EQ(initModuleEx(GetLitestepWnd(), instance, "."), 0);
    std::vector<std::string> expected = {"SendMessage 9263"};
    for (const std::string& call : Prefixed("AddBangCommand ")) {
        expected.push_back(call);
    }
    EXPECT_EQ(ShellCalls(), expected);
    EXPECT_EQ(HostMessageWindowCount(), 1);
    EXPECT_NE(quitModule(instance), 0);
}

TEST_F(LifecycleTest, QuitRemovesTheBangsBeforeWithdrawingTheRequest)
{
    ASSERT_EQ(initModuleEx(GetLitestepWnd(), instance, "."), 0);
    HostClearCalls();
    EXPECT_NE(quitModule(instance), 0);
    std::vector<std::string> expected = Prefixed("RemoveBangCommand ");
    expected.push_back("SendMessage 9264");
    EXPECT_EQ(ShellCalls(), expected);
    EXPECT_EQ(HostMessageWindowCount(), 0);
    EXPECT_FALSE(HostFireBang("!GaldToggleNoEscape", ""));
}

TEST_F(LifecycleTest, MessageWindowAnswersTheRevisionQuery)
{
    ASSERT_EQ(initModuleEx(GetLitestepWnd(), instance, "."), 0);
    HWND window = HostMessageWindow(0);
    char reply[REVISION_BUFFER_SIZE];
    // Without the filling, a reply lacking its terminating zero could still pass the string
    // comparison.
    std::fill(std::begin(reply), std::end(reply), 'x');
    const std::string expected = "Galdric.dll: " GALDRIC_EXPECTED_REVISION;
    EXPECT_EQ(SendMessageA(window, LM_GETREVID, 0, reinterpret_cast<LPARAM>(reply)),
              static_cast<LRESULT>(expected.size()));
    EXPECT_STREQ(reply, expected.c_str());
    EXPECT_EQ(SendMessageA(window, LM_GETREVID, 0, 0), 0);
    EXPECT_NE(quitModule(instance), 0);
}

TEST_F(LifecycleTest, FailedInitRegistersNothingAndQuitStillRunsEveryStep)
{
    // Set after SetUp has opened the shell, so only the init below meets it.
    setenv("GALDRIC_NO_DESKTOP", "1", 1);
    EXPECT_EQ(initModuleEx(GetLitestepWnd(), instance, "."), 1);
    EXPECT_TRUE(ShellCalls().empty());
    EXPECT_FALSE(HostFireBang("!GaldAppend", "x.txt y"));

    EXPECT_NE(quitModule(instance), 0);
    std::vector<std::string> expected = Prefixed("RemoveBangCommand ");
    expected.push_back("SendMessage 9264");
    EXPECT_EQ(ShellCalls(), expected);
}

TEST_F(LifecycleTest, ToggledFlagSurvivesAnotherInitWithoutReload)
{
    ASSERT_EQ(initModuleEx(GetLitestepWnd(), instance, "."), 0);
    ASSERT_TRUE(HostFireBang("!GaldToggleNoEscape", "any text is ignored"));
    EXPECT_TRUE(moduleState.noEscape);
    ASSERT_NE(quitModule(instance), 0);

    ASSERT_EQ(initModuleEx(GetLitestepWnd(), instance, "."), 0);
    // The second init must not read the setting again, or the flag would be back at false.
    EXPECT_TRUE(moduleState.noEscape);
    // The lower-case name must reach the same bang.
    ASSERT_TRUE(HostFireBang("!galdtogglenoescape", ""));
    EXPECT_FALSE(moduleState.noEscape);
    EXPECT_NE(quitModule(instance), 0);
}

} // namespace
