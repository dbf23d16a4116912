// Whole-file writes: what an existing file, a link and a failure leave on the disk.

#include "platform/rtl/AtomicFile.h"
#include "support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder from mkdtemp, and TearDown removes it with everything left inside.
class AtomicFile : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/ugl-atomic-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string PathOf(const std::string& name) const { return (folder / name).string(); }
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        // A file that cannot be opened reads as "<missing>", so its absence shows in the failed
        // expectation.
        return in ? std::string(std::istreambuf_iterator<char>(in), {}) : "<missing>";
    }
    static void Put(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Sorted names of everything in the folder; the tests use it to show that no temporary file
    // was left behind.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Passes "shown.txt" as the name used in messages, whatever the path. Returns "(no error)"
    // when nothing is thrown; an exception of another type escapes and fails the test.
    template <typename Error>
    std::string MessageOf(const std::string& path, const std::string& bytes) {
        try {
            WriteFileAtomically(path, bytes, "shown.txt");
        } catch (const Error& error) {
            return error.Message;
        }
        return "(no error)";
    }

    fs::path folder;
};

} // namespace

TEST_F(AtomicFile, ReplacesAnExistingFileKeepingItsPermissionsAndWritesThroughALink) {
    const std::string target = PathOf("data.csv");
    Put(target, "an older and much longer content");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // The shorter new content fully replaces the longer old one, and the owner-read, owner-write
    // and group-read mode set above is kept.
    WriteFileAtomically(target, "new");
    EXPECT_EQ(Contents(target), "new");
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    const std::string link = PathOf("link.csv");
    fs::create_symlink(target, link);
    // Writing through the link changes the file it points to, and the link itself stays a link.
    WriteFileAtomically(link, "through the link");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Contents(target), "through the link");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"data.csv", "link.csv"}));
}

TEST_F(AtomicFile, AFailureNamesTheFileAndTheReasonAndLeavesNothingBehind) {
    const std::string target = PathOf("data.csv");
    Put(target, "kept");
    {
        // While this limit is in scope, the 22-byte write fails with "File too large"; it ends
        // before the next cases.
        FileSizeLimit limit(4);
        EXPECT_EQ(MessageOf<EWriteError>(target, "longer than four bytes"),
                  "Cannot write file \"shown.txt\". File too large");
    }
    EXPECT_EQ(MessageOf<EFCreateError>(folder.string(), "x"),
              "Cannot create file \"shown.txt\". Is a directory");
    EXPECT_EQ(MessageOf<EFCreateError>(PathOf("missing/data.csv"), "x"),
              "Cannot create file \"shown.txt\". No such file or directory");
    // The superuser bypasses permission bits, so the permission case only runs for an ordinary
    // user.
    if (::geteuid() != 0) { // the superuser may write anything
        fs::permissions(target, fs::perms::owner_read);
        EXPECT_EQ(MessageOf<EFCreateError>(target, "x"),
                  "Cannot create file \"shown.txt\". Permission denied");
    }
    // After every failed write the old content is intact and no temporary file remains.
    EXPECT_EQ(Contents(target), "kept");
    EXPECT_EQ(Entries(), std::vector<std::string>{"data.csv"});
}

// A name near the file system's 255-byte limit is written too: the temporary file beside it
// does not take the target's name plus additions.
TEST_F(AtomicFile, WritesAFileWhoseNameIsNearTheLimitOfItsFolder) {
    // 251 + 4 = 255 bytes, so a temporary name made from the target's name plus anything more
    // would not fit.
    const std::string name = std::string(251, 'a') + ".txt";
    WriteFileAtomically(PathOf(name), "whole", "shown.txt");
    EXPECT_EQ(Contents(PathOf(name)), "whole");
    EXPECT_EQ(Entries(), std::vector<std::string>{name});
}

// A replaced file keeps its owner and group as well as its mode, also when it is reached
// through a link (the superuser's export would otherwise take it over).
TEST_F(AtomicFile, AReplacedFileKeepsItsOwner) {
    // chown to another owner needs the superuser, so the test is skipped for anyone else.
    if (::geteuid() != 0)
        GTEST_SKIP() << "only the superuser can give a file to another owner";
    const std::string target = PathOf("data.csv");
    Put(target, "old");
    ASSERT_EQ(::chown(target.c_str(), 4242, 4343), 0);
    fs::permissions(target,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    const std::string link = PathOf("link.csv");
    fs::create_symlink(target, link);
    // First written directly, then through the link; each time the target must keep UID 4242, GID
    // 4343 and mode 0604.
    for (const std::string& path : {target, link}) {
        WriteFileAtomically(path, "new " + path);
        struct stat after {};
        ASSERT_EQ(::stat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, 4242u) << path;
        EXPECT_EQ(after.st_gid, 4343u) << path;
        EXPECT_EQ(after.st_mode & 07777, 0604u) << path;
        EXPECT_EQ(Contents(target), "new " + path);
    }
}

// A link that leads nowhere and a file with other hard links are refused with a message that
// names the file; nothing is replaced or left behind.
TEST_F(AtomicFile, RefusesALinkLeadingNowhereAndAHardLinkedFile) {
    // One link points to a missing file, and two links point at each other. Below, shared.csv gets
    // a second name, giving it a link count of 2.
    fs::create_symlink(PathOf("missing.csv"), PathOf("dangling.csv"));
    fs::create_symlink(PathOf("loop-b.csv"), PathOf("loop-a.csv"));
    fs::create_symlink(PathOf("loop-a.csv"), PathOf("loop-b.csv"));
    Put(PathOf("shared.csv"), "shared");
    fs::create_hard_link(PathOf("shared.csv"), PathOf("other-name.csv"));
    struct Case {
        const char* name;
        const char* message;
    };
    for (const Case& c : {
             Case{"dangling.csv",
                  "Cannot create file \"shown.txt\". It is a symbolic link to a file or "
                  "folder that does not exist"},
             Case{"loop-a.csv", "Cannot create file \"shown.txt\". Its symbolic links form a loop"},
             Case{"shared.csv",
                  "Cannot create file \"shown.txt\". It has 2 hard links, which replacing "
                  "it would break; choose another name"},
         }) {
        EXPECT_EQ(MessageOf<EFCreateError>(PathOf(c.name), "x"), c.message);
    }
    EXPECT_TRUE(fs::is_symlink(PathOf("dangling.csv")));
    EXPECT_TRUE(fs::is_symlink(PathOf("loop-a.csv")));
    // Nothing was replaced: the hard links are still two, the other name still reads "shared", and
    // the links still exist.
    EXPECT_EQ(fs::hard_link_count(PathOf("shared.csv")), 2u);
    EXPECT_EQ(Contents(PathOf("other-name.csv")), "shared");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"dangling.csv", "loop-a.csv", "loop-b.csv",
                                                   "other-name.csv", "shared.csv"}));
}
