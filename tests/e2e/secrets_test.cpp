// The secrets command end to end against the fake gh and the real ssh-keygen: dry runs, the
// bootstrap's exact gh command lines and reports, key rotation across runs, and verify.
#include <gtest/gtest.h>

#include "e2e/secrets_support.hpp"

using namespace tarnwick::testing;

namespace {

const std::string kCargoReason =
    "no token in $CARGO_REGISTRY_TOKEN or the credentials file in $CARGO_HOME or ~/.cargo (run "
    "`cargo login`)";
const std::string kPypiReason =
    "no token in $PYPI_API_TOKEN, $UV_PUBLISH_TOKEN or ~/.pypirc (or pass --pypi-token-stdin)";

}  // namespace

TEST(SecretsDryRun, OnlyACratesTokenPrintsTheDocumentedLinesAndRunsNothing) {
    SecretsWorld w;
    auto json = w.run({"secrets", "owner/tool", "--dry-run", "-o", "json"},
                      {{"CARGO_REGISTRY_TOKEN", "crates-dry"}});
    EXPECT_EQ(json.exit_code, 0) << json.err;
    EXPECT_EQ(json.out,
              "{\"repo\":\"owner/tool\",\"dry_run\":true,\"set\":[\"CARGO_REGISTRY_TOKEN\","
              "\"HOMEBREW_TAP_DEPLOY_KEY\"],\"skipped\":[{\"secret\":\"PYPI_API_TOKEN\","
              "\"reason\":\"no token in $PYPI_API_TOKEN, $UV_PUBLISH_TOKEN or ~/.pypirc (or pass "
              "--pypi-token-stdin)\"}],\"notes\":[]}\n");
    EXPECT_EQ(json.err, "");
    auto text = w.run({"secrets", "owner/tool", "--dry-run", "-o", "text"},
                      {{"CARGO_REGISTRY_TOKEN", "crates-dry"}});
    EXPECT_EQ(text.exit_code, 0) << text.err;
    EXPECT_EQ(text.out,
              "Secrets on owner/tool (dry run)\n"
              "  would set: CARGO_REGISTRY_TOKEN, HOMEBREW_TAP_DEPLOY_KEY\n"
              "  skipped PYPI_API_TOKEN: no token in $PYPI_API_TOKEN, $UV_PUBLISH_TOKEN or "
              "~/.pypirc (or pass "
              "--pypi-token-stdin)\n");
    EXPECT_TRUE(w.calls().empty());
    // A dry run needs no tool at all: with an empty PATH it still succeeds.
    auto bare = w.run({"secrets", "tool", "--dry-run", "-o", "json"}, {{"PATH", w.bin.path()}});
    EXPECT_EQ(bare.exit_code, 0) << bare.err;
    EXPECT_EQ(bare.out,
              "{\"repo\":\"kestrow/tool\",\"dry_run\":true,\"set\":[\"HOMEBREW_TAP_DEPLOY_KEY\"],"
              "\"skipped\":[{\"secret\":\"CARGO_REGISTRY_TOKEN\",\"reason\":\"" +
                  kCargoReason + "\"},{\"secret\":\"PYPI_API_TOKEN\",\"reason\":\"" + kPypiReason +
                  "\"}],\"notes\":[]}\n");
    EXPECT_TRUE(w.key_files_left().empty());
}

TEST(SecretsDryRun, StdinIsStillReadAndEmptyInputSkipsPypiDespiteTheEnvironment) {
    SecretsWorld w;
    auto r =
        w.run({"secrets", "tool", "--owner", "me", "--dry-run", "--pypi-token-stdin", "-o", "text"},
              {{"PYPI_API_TOKEN", "pypi-env"}}, " \n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out,
              "Secrets on me/tool (dry run)\n  would set: HOMEBREW_TAP_DEPLOY_KEY\n"
              "  skipped CARGO_REGISTRY_TOKEN: " +
                  kCargoReason + "\n  skipped PYPI_API_TOKEN: " + kPypiReason + "\n");
    auto bad = w.run({"secrets", "tool", "--dry-run", "--pypi-token-stdin"}, {}, "tok\xff\n");
    EXPECT_EQ(bad.exit_code, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, io_envelope("stream did not contain valid UTF-8"));
    EXPECT_TRUE(w.calls().empty());
}

TEST(SecretsBootstrap, RunsTheGhCommandLinesInOrderWithValuesOnStdinOnly) {
    SecretsWorld w;
    // The real gh prints nothing at all when the tap has no deploy keys.
    w.answer("repo_deploy-key_list.1.stdout", "");
    auto first = w.run({"secrets", "owner/tool", "--pypi-token-stdin", "-o", "text"},
                       {{"CARGO_REGISTRY_TOKEN", " crates-1 \n"}}, "pypi-1\n");
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(first.out,
              "Secrets on owner/tool\n"
              "  set: CARGO_REGISTRY_TOKEN, HOMEBREW_TAP_DEPLOY_KEY, PYPI_API_TOKEN\n");
    EXPECT_EQ(first.err, "");
    const auto calls = w.calls();
    ASSERT_EQ(calls.size(), 10u);
    EXPECT_EQ(calls[0], "--version");
    // The upload file sits in this run's private key directory under TMPDIR.
    const std::string upload = w.tmp.path() + "/tarnwick-key-";
    EXPECT_EQ(calls[1], "auth status");
    EXPECT_EQ(calls[2], "repo view owner/tool --json name");
    EXPECT_EQ(calls[3], "repo view owner/homebrew-tap --json name");
    EXPECT_EQ(calls[4], "secret set CARGO_REGISTRY_TOKEN -R owner/tool");
    EXPECT_EQ(calls[5], "repo deploy-key list -R owner/homebrew-tap --json id,title");
    EXPECT_EQ(calls[6].rfind("repo deploy-key add " + upload, 0), 0u) << calls[6];
    EXPECT_NE(calls[6].find("/upload.pub -R owner/homebrew-tap --allow-write --title tool release "
                            "(CI push)"),
              std::string::npos)
        << calls[6];
    EXPECT_EQ(calls[7], "secret set HOMEBREW_TAP_DEPLOY_KEY -R owner/tool");
    EXPECT_EQ(calls[8], "repo deploy-key list -R owner/homebrew-tap --json id,title,key");
    EXPECT_EQ(calls[9], "secret set PYPI_API_TOKEN -R owner/tool");
    // Values travel trimmed on stdin; the key pair is a real one whose halves belong together.
    EXPECT_EQ(w.stdin_of(4), "crates-1");
    EXPECT_EQ(w.stdin_of(9), "pypi-1");
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8}) EXPECT_EQ(w.stdin_of(i), "") << i;
    const std::string private_key = w.stdin_of(7);
    const std::string public_key = read_file(w.log_file(6, "file"));
    EXPECT_EQ(private_key.rfind("-----BEGIN OPENSSH PRIVATE KEY-----\n", 0), 0u);
    EXPECT_TRUE(private_key.ends_with('\n'));
    EXPECT_EQ(public_key.rfind("ssh-ed25519 ", 0), 0u);
    EXPECT_NE(public_key.find(" tool release (CI push)\n"), std::string::npos);
    write_file(w.home / "id", private_key);
    ASSERT_EQ(::chmod((w.home / "id").c_str(), 0600), 0);
    auto derived =
        run_program("ssh-keygen", {"-y", "-f", w.home / "id"}, default_env(w.home.path()), {});
    EXPECT_EQ(derived.out.substr(0, 80), public_key.substr(0, 80));
    EXPECT_TRUE(w.key_files_left().empty());

    // The second run finds the key the first one added (id 101 on the fake's GitHub), adds
    // its own, and only then deletes the first.
    auto second =
        w.run({"secrets", "owner/tool", "-o", "json"}, {{"CARGO_REGISTRY_TOKEN", "crates-1"}});
    ASSERT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(second.out,
              "{\"repo\":\"owner/tool\",\"dry_run\":false,\"set\":[\"CARGO_REGISTRY_TOKEN\","
              "\"HOMEBREW_TAP_DEPLOY_KEY\"],\"skipped\":[{\"secret\":\"PYPI_API_TOKEN\","
              "\"reason\":\"" +
                  kPypiReason +
                  "\"}],\"notes\":[\"rotated existing deploy key "
                  "tool release (CI push) on owner/homebrew-tap\"]}\n");
    const auto all = w.calls();
    ASSERT_EQ(all.size(), 10u + 10u);
    EXPECT_EQ(all[16].rfind("repo deploy-key add ", 0), 0u) << all[16];
    EXPECT_EQ(all[17], "repo deploy-key delete 101 -R owner/homebrew-tap");
    EXPECT_EQ(all[18], "secret set HOMEBREW_TAP_DEPLOY_KEY -R owner/tool");
    EXPECT_NE(w.stdin_of(18), private_key) << "every run makes a fresh key";
    // The tap holds exactly the key whose private half is stored.
    const std::string second_public = read_file(w.log_file(16, "file"));
    EXPECT_EQ(w.registered_keys("owner/homebrew-tap"),
              std::vector<std::string>{second_public.substr(0, second_public.find('\n'))});
    EXPECT_TRUE(w.key_files_left().empty());
}

TEST(SecretsBootstrap, RotationDeletesExactlyTheMatchingKeysInListOrderAfterTheAdd) {
    SecretsWorld w;
    w.seed_key("me/homebrew-formulae", 5, "cli release (CI push)");
    w.seed_key("me/homebrew-formulae", 6, "CLI release (CI push)");
    w.seed_key("me/homebrew-formulae", 7, "other release (CI push)");
    w.seed_key("me/homebrew-formulae", 9, "cli release (CI push)");
    auto r = w.run(
        {"secrets", "cli", "--owner", "ignored", "--tap", "me/homebrew-formulae", "-o", "text"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "Secrets on ignored/cli\n  set: HOMEBREW_TAP_DEPLOY_KEY\n"
        "  skipped CARGO_REGISTRY_TOKEN: " +
            kCargoReason + "\n  skipped PYPI_API_TOKEN: " + kPypiReason +
            "\n  note: rotated existing deploy key cli release (CI push) on me/homebrew-formulae"
            "\n  note: set variable HOMEBREW_TAP to me/homebrew-formulae\n");
    const auto calls = w.calls();
    ASSERT_EQ(calls.size(), 11u);
    EXPECT_EQ(calls[0], "--version");
    EXPECT_EQ(calls[2], "repo view ignored/cli --json name");
    EXPECT_EQ(calls[3], "repo view me/homebrew-formulae --json name");
    EXPECT_EQ(calls[4], "repo deploy-key list -R me/homebrew-formulae --json id,title");
    EXPECT_EQ(calls[5].rfind("repo deploy-key add ", 0), 0u);
    EXPECT_EQ(calls[6], "repo deploy-key delete 5 -R me/homebrew-formulae");
    EXPECT_EQ(calls[7], "repo deploy-key delete 9 -R me/homebrew-formulae");
    EXPECT_EQ(calls[8], "secret set HOMEBREW_TAP_DEPLOY_KEY -R ignored/cli");
    EXPECT_EQ(calls[9], "repo deploy-key list -R me/homebrew-formulae --json id,title,key");
    EXPECT_EQ(calls[10], "variable set HOMEBREW_TAP --body me/homebrew-formulae -R ignored/cli");
    EXPECT_EQ(read_file(w.store / "variables/ignored%cli/HOMEBREW_TAP"), "me/homebrew-formulae");
    EXPECT_EQ(w.registered_keys("me/homebrew-formulae").size(), 3u);
}

TEST(SecretsVerify, ReportsPresenceInListOrderAndNeverTouchesTheTapOrStdin) {
    SecretsWorld w;
    w.answer("secret_list.stdout",
             "OTHER\n  PYPI_API_TOKEN  \n\nHOMEBREW_TAP_DEPLOY_KEY\nCARGO_REGISTRY_TOKEN\n"
             "cargo_registry_token\n");
    auto all = w.run({"secrets", "me/tool", "--verify", "--tap", "x/homebrew-tap", "-o", "json"},
                     {}, "stdin \xff is never read\n");
    ASSERT_EQ(all.exit_code, 0) << all.err;
    EXPECT_EQ(all.out,
              "{\"repo\":\"me/tool\",\"present\":[\"CARGO_REGISTRY_TOKEN\","
              "\"HOMEBREW_TAP_DEPLOY_KEY\",\"PYPI_API_TOKEN\"],\"missing\":[]}\n");
    ASSERT_EQ(w.calls(), (std::vector<std::string>{
                             "--version", "secret list -R me/tool --json name -q .[].name"}));
    EXPECT_EQ(w.stdin_of(1), "");

    w.answer("secret_list.stdout", "HOMEBREW_TAP_DEPLOY_KEY\n");
    auto some = w.run({"secrets", "tool", "--verify", "-o", "text"});
    ASSERT_EQ(some.exit_code, 0) << some.err;
    EXPECT_EQ(some.out,
              "Release secrets on kestrow/tool\n  set: HOMEBREW_TAP_DEPLOY_KEY\n"
              "  missing: CARGO_REGISTRY_TOKEN, PYPI_API_TOKEN\n");

    w.answer("secret_list.exit", "1");
    w.answer("secret_list.stderr", "HTTP 404: Not Found\n");
    auto failed = w.run({"secrets", "tool", "--verify"});
    EXPECT_EQ(failed.exit_code, 2);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err, backend_envelope("gh: HTTP 404: Not Found"));
    EXPECT_EQ(w.calls().size(), 6u);
}
