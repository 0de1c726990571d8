/*
 * Checks where the configuration and runtime folders come from. AppDataFolder prefers APPDATA,
 * then XDG_CONFIG_HOME plus "solvikar-sync", then HOME plus ".config/solvikar-sync", and treats
 * empty values as unset. RuntimeFolder creates its folder owner-only, and MakeDirs builds nested
 * paths but refuses an empty one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/paths.h"
#include "tests/support/env_guard.h"

namespace solvikar {
namespace {

TEST(Paths, AppDataFolderOrder) {
    EnvGuard a("APPDATA"), x("XDG_CONFIG_HOME"), h("HOME");
    struct Case {
        const char* appdata;
        const char* xdg;
        const char* home;
        const char* expected;
    } cases[] = {
        {"/data/app", "/x", "/h", "/data/app"},
        {nullptr, "/x", "/h", "/x/solvikar-sync"},
        {nullptr, nullptr, "/h", "/h/.config/solvikar-sync"},
        {"", "", "/h", "/h/.config/solvikar-sync"},
    };
    for (const Case& c : cases) {
        // Each case sets or unsets all three variables, so no value carries over from the previous
        // case.
        c.appdata ? ::setenv("APPDATA", c.appdata, 1) : ::unsetenv("APPDATA");
        c.xdg ? ::setenv("XDG_CONFIG_HOME", c.xdg, 1) : ::unsetenv("XDG_CONFIG_HOME");
        ::setenv("HOME", c.home, 1);
        EXPECT_EQ(AppDataFolder(), c.expected);
    }
}

TEST(Paths, RuntimeFolderIsPrivate) {
    EnvGuard r("XDG_RUNTIME_DIR");
    char tmpl[] = "/tmp/solvikar-rt-XXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    std::string folder = RuntimeFolder();
    EXPECT_EQ(folder, dir + "/solvikar-sync");
    struct stat st;
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // 0700: only the owner may list, enter or write the runtime folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(MakeDirs(dir + "/a/b/c"));
    // An empty path is refused.
    EXPECT_FALSE(MakeDirs(""));
    std::system(("rm -rf " + dir).c_str());
}

}  // namespace
}  // namespace solvikar
