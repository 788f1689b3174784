// The tap and its deploy key under pressure: every form of --tap, the variable that tells the
// release about a tap of its own, two runs that overlap, and a core dump while the private key
// is in memory.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>

#include "e2e/secrets_support.hpp"
#include "support/test_paths.hpp"

using namespace tarnwick::testing;
namespace fs = std::filesystem;

TEST(SecretsTap, OnlyOwnerSlashHomebrewNameIsATap) {
    struct Case {
        std::string tap;
        const char* note;  // the dry run's note; nullptr: refused
    };
    const std::vector<Case> cases = {
        {"", nullptr},
        {"formulae", nullptr},
        {"me/", nullptr},
        {"/formulae", nullptr},
        {"me/formulae/extra", nullptr},
        {"-me/formulae", nullptr},
        {"me-/formulae", nullptr},
        {"m--e/formulae", nullptr},
        {"me/..", nullptr},
        {"me/.", nullptr},
        {"me/for mulae", nullptr},
        {"me/form\xC3\xBClae", nullptr},
        {"me/" + std::string(101, 'x'), nullptr},
        {std::string(40, 'a') + "/formulae", nullptr},
        {"me/formulae", nullptr},  // Homebrew would look for me/homebrew-formulae
        {"me/homebrew-", nullptr},
        {"me/homebrew-formulae", "would set variable HOMEBREW_TAP to me/homebrew-formulae"},
        {"Me-2/homebrew-x.y_z", "would set variable HOMEBREW_TAP to Me-2/homebrew-x.y_z"},
        {"owner/homebrew-tap", ""},  // the default named explicitly: nothing to record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tap);
        SecretsWorld w;
        auto r = w.run({"secrets", "owner/tool", "--dry-run", "--tap=" + c.tap, "-o", "json"});
        if (c.note == nullptr) {
            EXPECT_EQ(r.exit_code, 3);
            EXPECT_EQ(r.out, "");
            EXPECT_NE(r.err.find("\"kind\":\"usage\",\"message\":\"invalid --tap "),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find(": use OWNER/homebrew-NAME, the GitHub repository that Homebrew "
                                 "taps as OWNER/NAME\"}}\n"),
                      std::string::npos)
                << r.err;
        } else {
            EXPECT_EQ(r.exit_code, 0) << r.err;
            const std::string notes = *c.note ? "[\"" + std::string(c.note) + "\"]" : "[]";
            EXPECT_NE(r.out.find(",\"notes\":" + notes + "}\n"), std::string::npos) << r.out;
        }
        EXPECT_TRUE(w.calls().empty());
    }
}

// Two runs for one project that overlap in the worst place: the first has added its key and
// is about to store it when the second runs from start to end, replacing that key on the tap.
// A gh stand-in holds the first run at its `secret set` of the key until the second is done.
// Either one of them fails, or the key stored in the secret is registered on the tap.
TEST(SecretsRotation, OverlappingRunsNeverBothSucceedWithAStoredKeyTheTapLacks) {
    SecretsWorld w;
    const std::string hold = w.home / "hold";
    w.fake_tool("gh",
                "#!/bin/sh\nif [ \"$1 $2 $3\" = 'secret set HOMEBREW_TAP_DEPLOY_KEY' ] && "
                "mkdir '" +
                    hold +
                    "' 2>/dev/null; then\n"
                    "  while [ ! -e '" +
                    hold + "/go' ]; do sleep 0.05; done\nfi\nexec \"" +
                    std::string(TARNWICK_FAKES_DIR) + "/gh\" \"$@\"\n");
    w.seed_key("owner/homebrew-tap", 50, "tool release (CI push)");
    RunOptions options =
        w.options({{"PATH", w.bin.path() + ":" + default_env(w.home.path()).at("PATH")},
                   {"FAKE_GH_SCENARIO", std::nullopt}});
    options.cwd = w.home.path();
    const int first = start_tarnwick({"secrets", "owner/tool"}, w.home.path(), options,
                                     w.home / "out", w.home / "err");
    ASSERT_GT(first, 0);
    // Wait (boundedly) for the first run to reach the held step.
    for (int i = 0; i < 600 && !exists(hold); ++i) ::usleep(50000);
    ASSERT_TRUE(exists(hold)) << "the first run never reached `secret set`";
    auto second = run_tarnwick({"secrets", "owner/tool"}, w.home.path(), options);
    write_file(hold + "/go", "");
    auto first_result = finish_tarnwick(first, w.home / "out", w.home / "err");
    EXPECT_EQ(second.exit_code, 0) << second.err;
    if (first_result.exit_code != 0 || second.exit_code != 0) {
        EXPECT_NE(first_result.err.find("is not registered on owner/homebrew-tap; another run may "
                                        "have replaced it"),
                  std::string::npos)
            << first_result.err;
        return;
    }
    // Both said yes: the stored private key's public half must be on the tap.
    write_file(w.home / "stored",
               read_file(w.store / "secrets/owner%tool/HOMEBREW_TAP_DEPLOY_KEY") + "\n");
    fs::permissions(w.home / "stored", fs::perms::owner_read | fs::perms::owner_write);
    auto derived =
        run_program("ssh-keygen", {"-y", "-f", w.home / "stored"}, default_env(w.home.path()), {});
    ASSERT_EQ(derived.exit_code, 0) << derived.err;
    const std::string material = derived.out.substr(0, derived.out.find(' ', 12));
    bool registered = false;
    for (const auto& key : w.registered_keys("owner/homebrew-tap")) {
        registered = registered || key.rfind(material, 0) == 0;
    }
    EXPECT_TRUE(registered) << "both runs succeeded, but the stored key is not on the tap";
}

// SIGQUIT dumps core by default. Started with core files allowed, a run that is hit by one
// while the private key is in its memory (gh is storing it) leaves no core file behind.
TEST(SecretsRotation, SigquitWithCoreFilesAllowedLeavesNoCoreWithTheKey) {
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &limit), 0);
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < (1u << 24)) {
        GTEST_SKIP() << "core files are capped for this test process";
    }
    SecretsWorld w;
    TempDir cwd;
    const std::string copy = w.home / "key-as-gh-saw-it";
    w.fake_tool("gh",
                "#!/bin/sh\nif [ \"$1 $2 $3\" = 'secret set HOMEBREW_TAP_DEPLOY_KEY' ]; then\n"
                "  cat > '" +
                    copy + "'\n  kill -QUIT $PPID\n  sleep 1\n  exit 1\nfi\nexec \"" +
                    std::string(TARNWICK_FAKES_DIR) + "/gh\" \"$@\"\n");
    auto env = default_env(w.home.path());
    for (const auto& [k, v] : w.options().env) env[k] = *v;
    env["PATH"] = w.bin.path() + ":" + env["PATH"];
    RunOptions options;
    options.cwd = cwd.path();
    // Default SIGQUIT and the largest core size allowed, whatever the runner inherited.
    auto r = run_program("python3",
                         {"-c",
                          "import os, resource, signal, sys\n"
                          "signal.signal(signal.SIGQUIT, signal.SIG_DFL)\n"
                          "hard = resource.getrlimit(resource.RLIMIT_CORE)[1]\n"
                          "resource.setrlimit(resource.RLIMIT_CORE, (hard, hard))\n"
                          "os.execv(sys.argv[1], sys.argv[1:])\n",
                          TARNWICK_BIN, "secrets", "owner/tool"},
                         env, options);
    EXPECT_EQ(r.signal, SIGQUIT) << r.exit_code << r.err;
    const std::string key = read_file(copy);
    ASSERT_EQ(key.rfind("-----BEGIN OPENSSH PRIVATE KEY-----\n", 0), 0u);
    const std::string body = key.substr(36, 60);
    for (const auto& e : fs::recursive_directory_iterator(cwd.path())) {
        EXPECT_NE(e.path().filename().string().rfind("core", 0), 0u) << e.path();
        if (e.is_regular_file()) {
            EXPECT_EQ(read_file(e.path()).find(body), std::string::npos) << e.path();
        }
    }
    EXPECT_TRUE(w.key_files_left().empty());
}
