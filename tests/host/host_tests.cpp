#include "host/boxes.h"
#include "host/lsapi_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

TEST(BoxLog, EachByteBecomesTheCharacterOfTheSameNumber)
{
    EXPECT_EQ(JsonString("plain"), "\"plain\"");
    EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(JsonString("\n\r\t\x01\x1f\x7f"), "\"\\n\\r\\t\\u0001\\u001f\\u007f\"");
    EXPECT_EQ(JsonString("\x80\xe9\xff"), "\"\\u0080\\u00e9\\u00ff\"");
}

std::string Expand(const char* text)
{
    char dest[VAR_EXPANSION_SIZE];
    std::fill(std::begin(dest), std::end(dest), 'x');
    VarExpansion(dest, text);
    return dest;
}

TEST(Settings, RcFileRulesAndBooleanValues)
{
    const char* path = "host_tests_settings.rc";
    {
        std::ofstream rc(path, std::ios::binary);
        rc << "; comment\n"
              "  # comment too\n"
              "\n"
              "PlainOn\n"
              "quoted   \"two words\"\r\n"
              "Off1 off\n"
              "Off2 FALSE\n"
              "Off3 No\n"
              "Off4 0\n"
              "OnValue maybe\n"
              "Twice first\n"
              "twice \"second\"\n"
              "\tIndented\tvalue with\ttabs\n";
    }
    ASSERT_TRUE(HostLoadRcFile(path));
    std::remove(path);
    EXPECT_FALSE(HostLoadRcFile("no-such-file.rc"));

    EXPECT_TRUE(GetRCBoolDef("plainon", FALSE));
    EXPECT_TRUE(GetRCBoolDef("OnValue", FALSE));
    for (const char* off : {"Off1", "Off2", "Off3", "Off4"}) {
        EXPECT_FALSE(GetRCBoolDef(off, TRUE)) << off;
    }
    EXPECT_TRUE(GetRCBoolDef("Absent", TRUE));
    EXPECT_FALSE(GetRCBoolDef("Absent", FALSE));
    EXPECT_FALSE(GetRCBoolDef("; comment", FALSE));

    EXPECT_EQ(Expand("[$Quoted$]"), "[two words]");
    EXPECT_EQ(Expand("$TWICE$"), "second");
    EXPECT_EQ(Expand("$Indented$"), "value with\ttabs");
    EXPECT_EQ(Expand("a$Unknown$b"), "ab");
    EXPECT_EQ(Expand("cost $5"), "cost $5");

    HostSetSetting("Flag", nullptr);
    EXPECT_TRUE(GetRCBoolDef("FLAG", FALSE));
    HostSetSetting("flag", "off");
    EXPECT_FALSE(GetRCBoolDef("Flag", TRUE));
}

TEST(Settings, VarExpansionWritesAtMost4095Characters)
{
    const std::string longValue(5000, 'v');
    HostSetSetting("Long", longValue.c_str());
    EXPECT_EQ(Expand("$Long$"), longValue.substr(0, VAR_EXPANSION_SIZE - 1));
}

} // namespace
