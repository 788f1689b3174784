// The secrets command's steps against a stubbed gh and ssh-keygen: which calls are made, in
// which order, with which input, and where a failure stops the flow.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "process/gh_version.hpp"
#include "secrets/release_secrets.hpp"
#include "support/files.hpp"
#include "support/stub_runner.hpp"

using namespace tarnwick;
using tarnwick::testing::failure;
using tarnwick::testing::not_started;
using tarnwick::testing::output;
using tarnwick::testing::Reply;
using tarnwick::testing::StubRunner;

namespace {

const std::string kTarget = "kestrow/tool";
const std::string kTap = "kestrow/homebrew-tap";
const std::string kTitle = "tool release (CI push)";
const std::string kPrivate =
    "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaA==\n"
    "-----END OPENSSH PRIVATE KEY-----\n";
const std::string kPublic = "ssh-ed25519 AAAAC3NzaNEW tool release (CI push)\n";

void expect_preflight(StubRunner& gh) {
    gh.expect({"gh", "auth", "status"});
    gh.expect({"gh", "repo", "view", kTarget, "--json", "name"}, output("{}"));
    gh.expect({"gh", "repo", "view", kTap, "--json", "name"}, output("{}"));
}

// ssh-keygen writes both halves where -f says; the key directory it wrote into is kept in
// key_dir so a test can check it is gone afterwards.
void expect_keygen(StubRunner& runner, std::string& key_dir) {
    runner.expect({"ssh-keygen", "-t", "ed25519", "-f", "*", "-N", "", "-C", kTitle, "-q"},
                  [&key_dir](const ChildCall& call) {
                      const std::string& path = call.args[3];
                      key_dir = std::filesystem::path(path).parent_path();
                      tarnwick::testing::write_file(path, kPrivate);
                      tarnwick::testing::write_file(path + ".pub", kPublic);
                      return Reply{};
                  });
}

std::string key_list(const std::string& entries) {
    return "[" + entries + "]\n";
}

}  // namespace

TEST(SecretsPreflight, EachFailedCheckStopsWithItsOwnMessage) {
    struct Case {
        const char* name;
        int failing_call;  // 0: auth, 1: repo view, 2: tap view
        std::string err;
        std::string message;
        int signal = 0;  // the failing call was killed by this signal
    };
    const Case cases[] = {
        {"not logged in", 0, "You are not logged in", "not authenticated; run `gh auth login`"},
        // A killed gh said nothing about the login: the signal is the news.
        {"login check killed", 0, "", "killed by signal SIGKILL", SIGKILL},
        {"login check killed after a word", 0, "cut", "cut (killed by signal SIGSEGV)", SIGSEGV},
        {"no repo", 1, "HTTP 404\n", "repo kestrow/tool not found or inaccessible: HTTP 404"},
        {"no repo, silent gh", 1, "", "repo kestrow/tool not found or inaccessible: "},
        {"no tap", 2, "HTTP 404",
         "tap kestrow/homebrew-tap not found or inaccessible: HTTP 404; to create it, run `gh "
         "repo create kestrow/homebrew-tap --public`"},
        {"no tap, silent gh", 2, "",
         "tap kestrow/homebrew-tap not found or inaccessible; to create it, run `gh repo create "
         "kestrow/homebrew-tap --public`"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StubRunner gh;
        const std::vector<std::vector<std::string>> calls = {
            {"gh", "auth", "status"},
            {"gh", "repo", "view", kTarget, "--json", "name"},
            {"gh", "repo", "view", kTap, "--json", "name"}};
        Reply failed = failure(c.err);
        failed.signal = c.signal;
        for (int i = 0; i <= c.failing_call; ++i) {
            gh.expect(calls[static_cast<std::size_t>(i)], i == c.failing_call ? failed : Reply{});
        }
        const auto status = preflight(kTarget, kTap);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().message(), "gh: " + c.message);
    }
}

TEST(SecretsPreflight, GhThatCannotStartIsABackendErrorAndNothingElseRuns) {
    StubRunner gh;
    gh.expect({"gh", "auth", "status"}, not_started(ENOENT));
    const auto status = preflight(kTarget, kTap);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind(), ErrorKind::Backend);
    EXPECT_NE(status.error().message().find("No such file or directory"), std::string::npos)
        << status.error().message();
}

TEST(SecretsBootstrap, RotatesByAddingBeforeDeletingStoresTheKeyAndConfirmsIt) {
    StubRunner runner;
    std::string key_dir;
    expect_preflight(runner);
    expect_keygen(runner, key_dir);
    runner.expect({"gh", "secret", "set", "CARGO_REGISTRY_TOKEN", "-R", kTarget});
    runner.expect({"gh", "repo", "deploy-key", "list", "-R", kTap, "--json", "id,title"},
                  output(key_list(R"({"id":11,"title":")" + kTitle +
                                  R"j("},{"id":12,"title":"other release (CI push)"},)j"
                                  R"({"id":13,"title":")" +
                                  kTitle + R"("})")));
    std::string uploaded;
    runner.expect(
        {"gh", "repo", "deploy-key", "add", "*", "-R", kTap, "--allow-write", "--title", kTitle},
        [&uploaded](const ChildCall& call) {
            uploaded = tarnwick::testing::read_file(call.args[3]);
            return Reply{};
        });
    runner.expect({"gh", "repo", "deploy-key", "delete", "11", "-R", kTap});
    runner.expect({"gh", "repo", "deploy-key", "delete", "13", "-R", kTap});
    runner.expect({"gh", "secret", "set", "HOMEBREW_TAP_DEPLOY_KEY", "-R", kTarget});
    runner.expect({"gh", "repo", "deploy-key", "list", "-R", kTap, "--json", "id,title,key"},
                  output(key_list(R"({"id":14,"title":"t","key":"ssh-ed25519 AAAAC3NzaNEW"})")));
    runner.expect({"gh", "variable", "set", "HOMEBREW_TAP", "--body", kTap, "-R", kTarget});
    runner.expect({"gh", "secret", "set", "PYPI_API_TOKEN", "-R", kTarget});

    auto report = bootstrap(kTarget, kTap, true, "cargo-token", "pypi-token", false);
    ASSERT_TRUE(report.ok()) << report.error().message();

    const std::vector<std::string> order = {
        "gh auth status",
        "gh repo view kestrow/tool --json name",
        "gh repo view kestrow/homebrew-tap --json name",
        "ssh-keygen -t ed25519 -f " + key_dir + "/id_ed25519 -N  -C " + kTitle + " -q",
        "gh secret set CARGO_REGISTRY_TOKEN -R kestrow/tool",
        "gh repo deploy-key list -R kestrow/homebrew-tap --json id,title",
        runner.call_lines()[6],  // the upload path, checked through its contents below
        "gh repo deploy-key delete 11 -R kestrow/homebrew-tap",
        "gh repo deploy-key delete 13 -R kestrow/homebrew-tap",
        "gh secret set HOMEBREW_TAP_DEPLOY_KEY -R kestrow/tool",
        "gh repo deploy-key list -R kestrow/homebrew-tap --json id,title,key",
        "gh variable set HOMEBREW_TAP --body kestrow/homebrew-tap -R kestrow/tool",
        "gh secret set PYPI_API_TOKEN -R kestrow/tool",
    };
    ASSERT_EQ(runner.call_lines().size(), order.size());
    EXPECT_EQ(runner.call_lines(), order);
    EXPECT_TRUE(runner.call_lines()[6].starts_with("gh repo deploy-key add " + key_dir + "/"));

    // Secrets reach gh on stdin only; nothing else gets an input.
    const auto& calls = runner.calls();
    EXPECT_EQ(calls[4].input, "cargo-token");
    EXPECT_EQ(calls[9].input, kPrivate);
    EXPECT_EQ(calls[12].input, "pypi-token");
    EXPECT_EQ(uploaded, kPublic);
    EXPECT_FALSE(std::filesystem::exists(key_dir)) << key_dir;

    EXPECT_EQ(report->set, (std::vector<std::string>{"CARGO_REGISTRY_TOKEN",
                                                     "HOMEBREW_TAP_DEPLOY_KEY", "PYPI_API_TOKEN"}));
    EXPECT_EQ(report->notes, (std::vector<std::string>{
                                 "rotated existing deploy key " + kTitle + " on " + kTap,
                                 "set variable HOMEBREW_TAP to " + kTap,
                             }));
}

TEST(SecretsBootstrap, AFailedUploadDeletesNoEarlierKeyAndLeavesNoKeyFiles) {
    StubRunner runner;
    std::string key_dir;
    expect_preflight(runner);
    expect_keygen(runner, key_dir);
    runner.expect({"gh", "repo", "deploy-key", "list", "-R", kTap, "--json", "id,title"},
                  output(key_list(R"({"id":11,"title":")" + kTitle + R"("})")));
    runner.expect({"gh", "repo", "deploy-key", "add", "..."},
                  failure("HTTP 422: key is already in use"));

    auto report = bootstrap(kTarget, kTap, false, std::nullopt, std::nullopt, false);
    ASSERT_FALSE(report.ok());
    EXPECT_EQ(report.error().message(), "gh: HTTP 422: key is already in use");
    EXPECT_FALSE(std::filesystem::exists(key_dir)) << key_dir;
}

TEST(SecretsBootstrap, AKeyGoneFromTheTapAfterStoringIsAnError) {
    StubRunner runner;
    std::string key_dir;
    expect_preflight(runner);
    expect_keygen(runner, key_dir);
    runner.expect({"gh", "repo", "deploy-key", "list", "-R", kTap, "--json", "id,title"},
                  output("[]"));
    runner.expect({"gh", "repo", "deploy-key", "add", "..."});
    runner.expect({"gh", "secret", "set", "HOMEBREW_TAP_DEPLOY_KEY", "-R", kTarget});
    // Another run replaced the key: the same title, other key material.
    runner.expect({"gh", "repo", "deploy-key", "list", "-R", kTap, "--json", "id,title,key"},
                  output(key_list(R"({"id":20,"title":")" + kTitle +
                                  R"(","key":"ssh-ed25519 AAAAC3NzaOTHER"})")));

    auto report = bootstrap(kTarget, kTap, false, std::nullopt, std::nullopt, false);
    ASSERT_FALSE(report.ok());
    EXPECT_EQ(report.error().message(),
              "gh: the deploy key just stored as HOMEBREW_TAP_DEPLOY_KEY is not registered on "
              "kestrow/homebrew-tap; another run may have replaced it, so run `tarnwick secrets` "
              "again");
}

TEST(SecretsBootstrap, DryRunStartsNoChild) {
    StubRunner runner;  // any call fails the test
    auto report = bootstrap(kTarget, kTap, true, "cargo-token", std::nullopt, true);
    ASSERT_TRUE(report.ok()) << report.error().message();
    EXPECT_TRUE(runner.calls().empty());
    EXPECT_EQ(report->set,
              (std::vector<std::string>{"CARGO_REGISTRY_TOKEN", "HOMEBREW_TAP_DEPLOY_KEY"}));
    ASSERT_EQ(report->skipped.size(), 1u);
    EXPECT_EQ(report->skipped[0].secret, "PYPI_API_TOKEN");
}

TEST(SecretsVerify, SortsEachReleaseSecretIntoPresentOrMissing) {
    StubRunner gh;
    gh.expect({"gh", "secret", "list", "-R", kTarget, "--json", "name", "-q", ".[].name"},
              output("OTHER\n  PYPI_API_TOKEN \n\nCARGO_REGISTRY_TOKEN"));
    auto report = verify(kTarget);
    ASSERT_TRUE(report.ok()) << report.error().message();
    EXPECT_EQ(report->present,
              (std::vector<std::string>{"CARGO_REGISTRY_TOKEN", "PYPI_API_TOKEN"}));
    EXPECT_EQ(report->missing, (std::vector<std::string>{"HOMEBREW_TAP_DEPLOY_KEY"}));

    StubRunner failing;
    failing.expect({"gh", "secret", "list", "..."}, failure("HTTP 403"));
    auto refused = verify(kTarget);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().message(), "gh: HTTP 403");
}

TEST(GhRequirement, ComparesTheInstalledVersionAndExplainsAnUnreadableOne) {
    struct Case {
        const char* out;
        int exit_code;
        std::string message;  // empty: accepted
    };
    const std::string upgrade =
        "upgrade gh: https://github.com/cli/cli#installation (distribution packages are often "
        "older)";
    const Case cases[] = {
        {"gh version 2.3.0 (2021-11-30)\nhttps://github.com/cli/cli/releases/tag/v2.3.0\n", 0, ""},
        {"gh version 10.0.0-rc1\n", 0, ""},
        {"gh version 2.2.9+dfsg1 (2021-01-01)\n", 0,
         "gh: gh 2.2.9 is too old: `tarnwick new --github` needs gh 2.3.0 or newer; " + upgrade},
        {"gh version two\n", 0,
         "gh: cannot read a version from `gh --version`, which printed \"gh version two\"; " +
             upgrade},
        {"", 1, "gh: broken"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        StubRunner gh;
        gh.expect({"gh", "--version"},
                  c.exit_code ? failure("broken", c.exit_code) : output(c.out));
        const auto status = require_gh(kGhForRepoCreate, "`tarnwick new --github`");
        if (c.message.empty()) {
            EXPECT_TRUE(status.ok()) << status.error().message();
        } else {
            ASSERT_FALSE(status.ok());
            EXPECT_EQ(status.error().message(), c.message);
        }
    }
}
