// The key directory, key generation with the real ssh-keygen and rotation against the fake gh,
// in process. A link planted where the upload file goes must never be written through.
#include "secrets/deploy_key.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "secrets/key_directory.hpp"
#include "support/files.hpp"
#include "support/scoped_env.hpp"
#include "support/test_paths.hpp"

using namespace tarnwick;
using namespace tarnwick::testing;
namespace fs = std::filesystem;

namespace {

std::string search_path() {
    const char* path = std::getenv("PATH");
    return path ? path : "/usr/bin:/bin";
}

// A scratch TMPDIR plus a gh log and scenario, with PATH leading to the fake gh.
class DeployKeyEnv : public ::testing::Test {
protected:
    DeployKeyEnv()
        : root_(scratch_.path()),
          env_({{"TMPDIR", (root_ / "tmp").string()},
                {"PATH", std::string(TARNWICK_FAKES_DIR) + ":" + search_path()},
                {"FAKE_GH_LOG", (root_ / "log").string()},
                {"FAKE_GH_SCENARIO", (root_ / "scenario").string()}}) {
        for (const char* sub : {"tmp", "log", "scenario", "elsewhere"})
            fs::create_directory(root_ / sub);
    }
    void scenario(const std::string& file, const std::string& text) {
        write_file(root_ / "scenario" / file, text);
    }
    std::vector<std::string> calls() {
        std::vector<std::string> out;
        for (int i = 0;; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%03d.args", i);
            if (!fs::exists(root_ / "log" / name)) break;
            out.push_back(read_file(root_ / "log" / name));
        }
        return out;
    }
    std::vector<std::string> tmp_entries() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(root_ / "tmp"))
            out.push_back(e.path().filename());
        return out;
    }

    TempDir scratch_;
    fs::path root_;
    ScopedEnv env_;
};

}  // namespace

TEST(DeployKeyTitle, IsTheNameThenTheFixedSuffix) {
    EXPECT_EQ(deploy_key_title("mytool"), "mytool release (CI push)");
}

TEST_F(DeployKeyEnv, KeyDirectoryIsPrivateFreshAndGoneWithItsContents) {
    struct Case {
        const char* name;
        std::optional<std::string> tmpdir;
        std::string expected_parent;
    };
    const std::string raw = (root_ / "tmp" / "t\xff\xfe").string();
    fs::create_directory(raw);
    const std::vector<Case> cases = {
        {"TMPDIR set", (root_ / "tmp").string(), (root_ / "tmp").string()},
        {"trailing slash", (root_ / "tmp").string() + "/", (root_ / "tmp").string()},
        {"not UTF-8", raw, raw},
        {"empty", "", "/tmp"},
        {"unset", std::nullopt, "/tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.tmpdir)
            ::setenv("TMPDIR", c.tmpdir->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        auto dir = KeyDirectory::create();
        ASSERT_TRUE(dir.ok()) << dir.error().message();
        const std::string path = dir.value()->path();
        EXPECT_EQ(fs::path(path).parent_path().string(), c.expected_parent);
        EXPECT_EQ(fs::path(path).filename().string().rfind("tarnwick-key-", 0), 0u);
        struct stat st;
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_EQ(fs::path(dir.value()->private_key_path()).parent_path().string(), path);
        EXPECT_EQ(fs::path(dir.value()->upload_path()).parent_path().string(), path);
        // Whatever a child left behind goes with the directory.
        std::ofstream(dir.value()->private_key_path()) << "key";
        fs::create_directory(path + "/extra");
        std::ofstream(path + "/extra/file") << "x";
        dir.value().reset();
        EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    }
    fs::remove(raw);
    ::setenv("TMPDIR", (root_ / "no-such-dir").c_str(), 1);
    auto missing = KeyDirectory::create();
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().kind(), ErrorKind::Io);
    EXPECT_EQ(missing.error().message(), "No such file or directory (os error 2)");
}

TEST_F(DeployKeyEnv, GeneratesAnEd25519PairAndLeavesNoKeyFile) {
    auto dir = KeyDirectory::create();
    ASSERT_TRUE(dir.ok()) << dir.error().message();
    auto pair = generate_key_pair(*dir.value(), "demo release (CI push)");
    ASSERT_TRUE(pair.ok()) << pair.error().message();
    EXPECT_EQ(pair->private_key.rfind("-----BEGIN OPENSSH PRIVATE KEY-----\n", 0), 0u);
    EXPECT_TRUE(pair->private_key.ends_with('\n'));
    EXPECT_EQ(pair->public_key.rfind("ssh-ed25519 ", 0), 0u);
    EXPECT_NE(pair->public_key.find(" demo release (CI push)\n"), std::string::npos);
    // The key files are gone as soon as they were read; the directory goes with its owner.
    EXPECT_TRUE(fs::is_empty(dir.value()->path()));
    dir.value().reset();
    EXPECT_TRUE(tmp_entries().empty());
}

// The new key goes on first, so the tap never lacks a working key; the older keys of the
// exact title follow it out, in list order.
TEST_F(DeployKeyEnv, RotationAddsThenDeletesEveryExactTitleMatchInOrder) {
    scenario(
        "repo_deploy-key_list.stdout",
        R"j([{"id":11,"title":"t release (CI push)"},{"id":12,"title":"T release (ci push)"},)j"
        R"j({"id":13,"title":"t release (CI push)"}])j");
    auto dir = KeyDirectory::create();
    ASSERT_TRUE(dir.ok()) << dir.error().message();
    auto rotated = rotate_deploy_key(*dir.value(), "o/homebrew-tap", "t release (CI push)",
                                     "ssh-ed25519 AAAA t\n");
    ASSERT_TRUE(rotated.ok()) << rotated.error().message();
    EXPECT_TRUE(rotated.value());
    const std::string upload = dir.value()->upload_path();
    EXPECT_EQ(calls(),
              (std::vector<std::string>{
                  "repo\ndeploy-key\nlist\n-R\no/homebrew-tap\n--json\nid,title\n",
                  "repo\ndeploy-key\nadd\n" + upload +
                      "\n-R\no/homebrew-tap\n--allow-write\n--title\nt release (CI push)\n",
                  "repo\ndeploy-key\ndelete\n11\n-R\no/homebrew-tap\n",
                  "repo\ndeploy-key\ndelete\n13\n-R\no/homebrew-tap\n"}));
    EXPECT_EQ(read_file(root_ / "log" / "001.file"), "ssh-ed25519 AAAA t\n");
    EXPECT_TRUE(fs::is_empty(dir.value()->path()));
}

// After the secret is stored the tap is listed once more: the key must still be there.
TEST_F(DeployKeyEnv, ConfirmationLooksForTheKeyMaterialItself) {
    const std::string ours = "ssh-ed25519 AAAAC3Nza-ours demo release (CI push)\n";
    struct Case {
        const char* listing;
        bool confirmed;
    };
    int n = 1;
    for (const Case& c : {
             Case{R"([{"id":1,"title":"x","key":"ssh-ed25519 AAAAC3Nza-ours"}])", true},
             Case{R"([{"id":1,"title":"x","key":"ssh-ed25519 AAAAC3Nza-other"},)"
                  R"({"id":2,"title":"y","key":"ssh-ed25519 AAAAC3Nza-ours demo"}])",
                  true},
             Case{
                 R"j([{"id":1,"title":"demo release (CI push)","key":"ssh-ed25519 AAAAC3Nza-x"}])j",
                 false},
             Case{R"j([{"id":1,"title":"demo release (CI push)"}])j", false},
             Case{"[]", false},
         }) {
        SCOPED_TRACE(c.listing);
        scenario("repo_deploy-key_list." + std::to_string(n++) + ".stdout", c.listing);
        auto confirmed = confirm_deploy_key("o/tap", ours, "HOMEBREW_TAP_DEPLOY_KEY");
        EXPECT_EQ(confirmed.ok(), c.confirmed);
        if (!c.confirmed && !confirmed.ok()) {
            EXPECT_EQ(confirmed.error().message(),
                      "gh: the deploy key just stored as HOMEBREW_TAP_DEPLOY_KEY is not "
                      "registered on o/tap; another run may have replaced it, so run `tarnwick "
                      "secrets` again");
        }
    }
    EXPECT_EQ(calls().back(), "repo\ndeploy-key\nlist\n-R\no/tap\n--json\nid,title,key\n");
}

TEST_F(DeployKeyEnv, NoMatchingKeyMeansNoDeleteAndFalse) {
    scenario("repo_deploy-key_list.stdout", "[]\n");
    auto dir = KeyDirectory::create();
    ASSERT_TRUE(dir.ok()) << dir.error().message();
    auto rotated = rotate_deploy_key(*dir.value(), "o/tap", "t release (CI push)", "pub\n");
    ASSERT_TRUE(rotated.ok()) << rotated.error().message();
    EXPECT_FALSE(rotated.value());
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[1].rfind("repo\ndeploy-key\nadd\n", 0), 0u);
}

// A link planted where the upload file goes, to a file or to nothing yet, is never followed:
// the upload is refused, nothing is written through the link, and gh is never asked to add.
TEST_F(DeployKeyEnv, ALinkPlantedAtTheUploadNameIsNeverWrittenThrough) {
    const fs::path victim = root_ / "elsewhere" / "victim";
    const fs::path missing = root_ / "elsewhere" / "created-through-link";
    std::ofstream(victim) << "original";
    for (const fs::path& target : {victim, missing}) {
        SCOPED_TRACE(target.string());
        auto dir = KeyDirectory::create();
        ASSERT_TRUE(dir.ok()) << dir.error().message();
        fs::create_symlink(target, dir.value()->upload_path());
        auto rotated = rotate_deploy_key(*dir.value(), "o/tap", "t", "ssh-ed25519 AAAA t\n");
        ASSERT_FALSE(rotated.ok());
        EXPECT_EQ(rotated.error().kind(), ErrorKind::Io);
        EXPECT_EQ(read_file(victim), "original");
        EXPECT_FALSE(fs::exists(missing));
        dir.value().reset();
    }
    for (const auto& call : calls()) EXPECT_EQ(call.find("add"), std::string::npos) << call;
    EXPECT_EQ(calls().size(), 2u);  // listed twice, never added
}

TEST_F(DeployKeyEnv, AnUploadFileThatCannotBeCreatedIsAnIoError) {
    auto dir = KeyDirectory::create();
    ASSERT_TRUE(dir.ok()) << dir.error().message();
    fs::create_directory(dir.value()->upload_path());
    auto rotated = rotate_deploy_key(*dir.value(), "o/tap", "t", "pub\n");
    ASSERT_FALSE(rotated.ok());
    EXPECT_EQ(rotated.error().kind(), ErrorKind::Io);
    EXPECT_EQ(rotated.error().message(), "File exists (os error 17)");
    EXPECT_EQ(calls().size(), 1u);  // listed, never added
}

TEST_F(DeployKeyEnv, ListingFaultsBecomeGhErrors) {
    scenario("repo_deploy-key_list.1.stdout", R"([{"id":1}])");
    scenario("repo_deploy-key_list.2.exit", "1");
    scenario("repo_deploy-key_list.2.stderr", "HTTP 404: Not Found\n");
    auto dir = KeyDirectory::create();
    ASSERT_TRUE(dir.ok()) << dir.error().message();
    auto first = rotate_deploy_key(*dir.value(), "o/tap", "t", "pub\n");
    ASSERT_FALSE(first.ok());
    EXPECT_EQ(first.error().kind(), ErrorKind::Backend);
    EXPECT_EQ(first.error().message(),
              "gh: parsing deploy-key list: missing field `title` at line 1 column 9");
    auto second = rotate_deploy_key(*dir.value(), "o/tap", "t", "pub\n");
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().message(), "gh: HTTP 404: Not Found");
    EXPECT_EQ(calls().size(), 2u);
}
