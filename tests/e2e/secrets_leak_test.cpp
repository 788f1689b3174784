// No secret leaves tarnwick except on gh's stdin: distinctive token values from every source and
// the generated private keys are searched for in every logged argument, every report, every
// error envelope and every file left in TMPDIR. The same holds in hostile surroundings: a
// signal while a key exists, odd TMPDIR values, endless or blocking token sources, a gh that
// echoes what it was given or stops reading it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "e2e/secrets_support.hpp"
#include "support/test_paths.hpp"

using namespace tarnwick::testing;
namespace fs = std::filesystem;

namespace {

// Stand-ins put before the fake gh on PATH. The slow ssh-keygen lets the real one make the
// pair, records where and in what kind of directory, and with KEYGEN_HOLD set reports the key
// path in that file and waits until tarnwick is gone. The gh wrapper, with GH_ADD_HOLD set,
// does the same while it "adds" the public key; with ECHO_SECRET it fails the `secret set` of
// that name, echoing the value (ECHO_MODE whole) or its second line (line); with
// REFUSE_SECRET it fails that `secret set` without reading stdin. Anything else goes on to
// the fake gh.
const std::string kSlowKeygen = R"sh(#!/bin/sh
key= prev=
for a in "$@"; do [ "$prev" = -f ] && key=$a; prev=$a; done
if [ -n "${KEYGEN_RECORD:-}" ]; then
  printf '%s\n' "$key" > "$KEYGEN_RECORD.path"
  stat -c '%a' "$(dirname "$key")" > "$KEYGEN_RECORD.mode"
fi
/usr/bin/ssh-keygen "$@" || exit 1
if [ -n "${KEYGEN_HOLD:-}" ] && [ -s "$key" ] && [ -s "$key.pub" ]; then
  printf '%s\n' "$key" > "$KEYGEN_HOLD.part" && mv "$KEYGEN_HOLD.part" "$KEYGEN_HOLD"
  while kill -0 "$PPID" 2>/dev/null; do sleep 0.05; done
fi
)sh";

std::string gh_wrapper() {
    return std::string(R"sh(#!/bin/sh
if [ "$1 $2 $3" = "repo deploy-key add" ] && [ -n "${GH_ADD_HOLD:-}" ] && [ -s "$4" ]; then
  printf '%s\n' "$4" > "$GH_ADD_HOLD.part" && mv "$GH_ADD_HOLD.part" "$GH_ADD_HOLD"
  while kill -0 "$PPID" 2>/dev/null; do sleep 0.05; done
  exit 1
fi
if [ "$1 $2" = "secret set" ] && [ "$3" = "${ECHO_SECRET:-}" ]; then
  case "$ECHO_MODE" in
    whole) printf 'HTTP 422: cannot use ' >&2; cat >&2 ;;
    line) sed -n 2p | sed 's/^/HTTP 422: bad line /' >&2 ;;
  esac
  exit 1
fi
if [ "$1 $2" = "secret set" ] && [ "$3" = "${REFUSE_SECRET:-}" ]; then
  echo 'HTTP 401: Bad credentials' >&2
  exit 1
fi
exec ")sh") +
           TARNWICK_FAKES_DIR + "/gh\" \"$@\"\n";
}

// PATH with the stand-ins first, then the fake gh and the system.
std::string with_stand_ins(const SecretsWorld& w) {
    w.fake_tool("ssh-keygen", kSlowKeygen);
    w.fake_tool("gh", gh_wrapper());
    return w.bin.path() + ":" + default_env(w.home.path()).at("PATH");
}

std::string first_line(const std::string& path) {
    std::string text = read_file(path);
    return text.substr(0, text.find('\n'));
}

}  // namespace

TEST(SecretsLeak, NoTokenOrPrivateKeyAppearsOutsideGhStdin) {
    SecretsWorld w;
    const std::string cargo_file = "CRATES-FROM-FILE-7f3a9c";
    const std::string cargo_env = "CRATES-FROM-ENV-b81d2e";
    const std::string pypi_stdin = "pypi-FROM-STDIN-5c0e77";
    const std::string pypi_env = "pypi-FROM-ENV-91aa04";
    const std::string uv_env = "pypi-FROM-UV-3d6f18";
    const std::string pypirc = "pypi-FROM-PYPIRC-e2c950";
    const std::vector<std::string> tokens = {cargo_file, cargo_env, pypi_stdin,
                                             pypi_env,   uv_env,    pypirc};
    write_file(w.home / ".cargo/credentials.toml", "[registry]\ntoken = \"" + cargo_file + "\"\n");
    write_file(w.home / ".pypirc", "[pypi]\nusername = __token__\npassword = " + pypirc + "\n");
    w.seed_key("owner/homebrew-tap", 77, "tool release (CI push)");
    // The fourth set of the PyPI token fails, so an error envelope is searched too.
    w.answer("secret_set_PYPI_API_TOKEN.4.exit", "1");
    w.answer("secret_set_PYPI_API_TOKEN.4.stderr", "HTTP 500\n");

    std::vector<RunResult> runs;
    runs.push_back(w.run({"secrets", "owner/tool", "--pypi-token-stdin", "-o", "json"},
                         {{"PYPI_API_TOKEN", pypi_env}, {"UV_PUBLISH_TOKEN", uv_env}},
                         pypi_stdin + "\n"));
    runs.push_back(w.run({"secrets", "owner/tool", "-o", "text"},
                         {{"CARGO_REGISTRY_TOKEN", cargo_env}, {"PYPI_API_TOKEN", pypi_env}}));
    runs.push_back(w.run({"secrets", "owner/tool", "-o", "json"}, {{"UV_PUBLISH_TOKEN", uv_env}}));
    runs.push_back(w.run({"secrets", "owner/tool", "-o", "text"}));
    ASSERT_EQ(runs.size(), 4u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(runs[i].exit_code, 0) << runs[i].err;
        EXPECT_NE(runs[i].out.find("rotated existing deploy key"), std::string::npos);
    }
    EXPECT_EQ(runs[3].exit_code, 2);
    EXPECT_EQ(runs[3].err, backend_envelope("gh: HTTP 500"));

    // Where each value went: only onto the stdin of its own `secret set`.
    const auto calls = w.calls();
    std::vector<std::string> private_keys;
    std::vector<std::pair<std::string, std::string>> uploads;  // secret name, stdin
    for (std::size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].rfind("secret set ", 0) == 0) {
            const std::string name = calls[i].substr(11, calls[i].find(' ', 11) - 11);
            uploads.emplace_back(name, w.stdin_of(i));
            if (name == "HOMEBREW_TAP_DEPLOY_KEY") private_keys.push_back(w.stdin_of(i));
        } else {
            EXPECT_EQ(w.stdin_of(i), "") << calls[i];
        }
    }
    EXPECT_EQ(uploads, (std::vector<std::pair<std::string, std::string>>{
                           {"CARGO_REGISTRY_TOKEN", cargo_file},
                           {"HOMEBREW_TAP_DEPLOY_KEY", private_keys.at(0)},
                           {"PYPI_API_TOKEN", pypi_stdin},
                           {"CARGO_REGISTRY_TOKEN", cargo_env},
                           {"HOMEBREW_TAP_DEPLOY_KEY", private_keys.at(1)},
                           {"PYPI_API_TOKEN", pypi_env},
                           {"CARGO_REGISTRY_TOKEN", cargo_file},
                           {"HOMEBREW_TAP_DEPLOY_KEY", private_keys.at(2)},
                           {"PYPI_API_TOKEN", uv_env},
                           {"CARGO_REGISTRY_TOKEN", cargo_file},
                           {"HOMEBREW_TAP_DEPLOY_KEY", private_keys.at(3)},
                           {"PYPI_API_TOKEN", pypirc}}));

    // The secrets to look for: the tokens, each private key and the base64 line inside it.
    std::vector<std::string> needles = tokens;
    for (const auto& key : private_keys) {
        ASSERT_EQ(key.rfind("-----BEGIN OPENSSH PRIVATE KEY-----\n", 0), 0u);
        needles.push_back(key);
        needles.push_back(key.substr(36, 60));
    }
    std::vector<std::pair<std::string, std::string>> haystacks;  // where, text
    for (std::size_t i = 0; i < calls.size(); ++i) {
        haystacks.emplace_back("arguments of " + calls[i], read_file(w.log_file(i, "args")));
        if (auto upload = read_file_if_exists(w.log_file(i, "file")))
            haystacks.emplace_back("upload of " + calls[i], *upload);
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        haystacks.emplace_back("stdout of run " + std::to_string(i), runs[i].out);
        haystacks.emplace_back("stderr of run " + std::to_string(i), runs[i].err);
    }
    std::size_t tmp_files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(w.tmp.path())) {
        if (!e.is_regular_file()) continue;
        ++tmp_files;
        haystacks.emplace_back("TMPDIR file " + e.path().string(), read_file(e.path()));
    }
    EXPECT_EQ(tmp_files, 0u);
    for (const auto& [where, text] : haystacks) {
        for (const auto& needle : needles) {
            EXPECT_EQ(text.find(needle), std::string::npos) << "secret found in " << where;
        }
    }
    EXPECT_TRUE(w.key_files_left().empty());
}

TEST(SecretsLeak, TheKeyDirectoryIsPrivateUnderAnyTmpdirAndGoesAway) {
    struct Case {
        const char* name;
        bool empty;       // TMPDIR= (empty): the directory is made under /tmp
        std::string sub;  // else TMPDIR is this directory inside the world's TMPDIR
    };
    const std::vector<Case> cases = {
        {"TMPDIR set", false, ""},
        {"empty TMPDIR means /tmp", true, ""},
        {"TMPDIR not UTF-8", false, "t\xff\xfe-dir"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SecretsWorld w;
        TempDir cwd;
        const std::string tmpdir = c.empty ? "" : c.sub.empty() ? w.tmp.path() : w.tmp / c.sub;
        if (!c.sub.empty()) fs::create_directory(tmpdir);
        RunOptions options = w.options({{"PATH", with_stand_ins(w)},
                                        {"TMPDIR", tmpdir},
                                        {"KEYGEN_RECORD", w.home / "keygen"}});
        options.cwd = cwd.path();
        auto r = run_tarnwick({"secrets", "owner/tool"}, w.home.path(), options);
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const fs::path key = first_line(w.home / "keygen.path");
        const fs::path dir = key.parent_path();
        EXPECT_EQ(dir.parent_path().string(), c.empty ? "/tmp" : tmpdir);
        EXPECT_EQ(dir.filename().string().rfind("tarnwick-key-", 0), 0u) << dir;
        EXPECT_EQ(first_line(w.home / "keygen.mode"), "700");
        EXPECT_FALSE(exists(dir)) << dir;
        EXPECT_TRUE(directory_entries(cwd.path()).empty());
        // The key that was read back is the one ssh-keygen wrote at the raw path.
        const auto calls = w.calls();
        ASSERT_EQ(calls.size(), 8u);
        EXPECT_EQ(w.stdin_of(6).rfind("-----BEGIN OPENSSH PRIVATE KEY-----\n", 0), 0u);
        EXPECT_EQ(read_file(w.log_file(5, "file")).rfind("ssh-ed25519 ", 0), 0u);
        if (!c.empty) {
            EXPECT_EQ(directory_entries(tmpdir), std::vector<std::string>{});
        }
    }
}

TEST(SecretsLeak, NothingIsLeftWhenASignalArrivesWhileAKeyExists) {
    const std::vector<std::pair<int, const char*>> signals = {
        {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};
    // The moments: ssh-keygen has written both halves; gh is adding the upload file.
    const std::vector<std::pair<std::string, const char*>> moments = {
        {"KEYGEN_HOLD", "key pair on disk"}, {"GH_ADD_HOLD", "upload file on disk"}};
    for (const auto& [sig, sig_name] : signals) {
        for (const auto& [hold, moment] : moments) {
            SCOPED_TRACE(std::string(sig_name) + " with " + moment);
            SecretsWorld w;
            const std::string marker = w.home / "marker";
            const int pid = start_tarnwick({"secrets", "owner/tool"}, w.home.path(),
                                           w.options({{"PATH", with_stand_ins(w)},
                                                      {"CARGO_REGISTRY_TOKEN", "crates-s"},
                                                      {hold, marker}}),
                                           w.home / "out", w.home / "err");
            // The stand-in writes the marker once the file exists, and then waits. A run that
            // never gets there fails the test instead of hanging it (a minute, far beyond need).
            bool ended_early = false;
            int polls_left = 6000;
            while (!exists(marker) && polls_left-- > 0) {
                int status = 0;
                if (::waitpid(pid, &status, WNOHANG) == pid) {
                    ended_early = true;
                    break;
                }
                ::usleep(10000);
            }
            ASSERT_FALSE(ended_early) << read_file(w.home / "err");
            if (!exists(marker)) {
                ::kill(pid, SIGKILL);
                (void)finish_tarnwick(pid, w.home / "out", w.home / "err");
                FAIL() << "the stand-in never reached " << moment;
            }
            const std::string held = first_line(marker);
            EXPECT_EQ(held.rfind(w.tmp.path() + "/tarnwick-key-", 0), 0u) << held;
            ASSERT_EQ(::kill(pid, sig), 0);
            auto r = finish_tarnwick(pid, w.home / "out", w.home / "err");
            EXPECT_EQ(r.signal, sig) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(exists(held));
            EXPECT_EQ(directory_entries(w.tmp.path()), std::vector<std::string>{});
        }
    }
}

TEST(SecretsLeak, EndlessAndBlockingSourcesGiveNoTokenOrTheLimitError) {
    struct Case {
        const char* name;
        std::function<void(const SecretsWorld&)> arrange;
        bool stdin_zero;
        int exit_code;
        std::string out, err;
    };
    const std::string cargo_reason =
        "no token in $CARGO_REGISTRY_TOKEN or the credentials file in $CARGO_HOME or ~/.cargo (run "
        "`cargo login`)";
    const std::string pypi_reason =
        "no token in $PYPI_API_TOKEN, $UV_PUBLISH_TOKEN or ~/.pypirc (or pass --pypi-token-stdin)";
    const std::vector<Case> cases = {
        {"stdin is /dev/zero", [](const SecretsWorld&) {}, true, 2, "",
         io_envelope("standard input is larger than the 1 MiB limit for a token")},
        {"credentials.toml is /dev/zero, .pypirc a FIFO",
         [](const SecretsWorld& w) {
             fs::create_directories(w.home / ".cargo");
             fs::create_symlink("/dev/zero", w.home / ".cargo/credentials.toml");
             write_file(w.home / ".cargo/credentials", "token = legacy-token\n");
             ASSERT_EQ(::mkfifo((w.home / ".pypirc").c_str(), 0600), 0);
         },
         false, 0,
         "{\"repo\":\"owner/tool\",\"dry_run\":true,\"set\":[\"CARGO_REGISTRY_TOKEN\","
         "\"HOMEBREW_TAP_DEPLOY_KEY\"],\"skipped\":[{\"secret\":\"PYPI_API_TOKEN\",\"reason\":\"" +
             pypi_reason + "\"}],\"notes\":[]}\n",
         ""},
        {"both credential files FIFOs, .pypirc /dev/zero",
         [](const SecretsWorld& w) {
             fs::create_directories(w.home / ".cargo");
             ASSERT_EQ(::mkfifo((w.home / ".cargo/credentials.toml").c_str(), 0600), 0);
             ASSERT_EQ(::mkfifo((w.home / ".cargo/credentials").c_str(), 0600), 0);
             fs::create_symlink("/dev/zero", w.home / ".pypirc");
         },
         false, 0,
         "{\"repo\":\"owner/tool\",\"dry_run\":true,\"set\":[\"HOMEBREW_TAP_DEPLOY_KEY\"],"
         "\"skipped\":[{\"secret\":\"CARGO_REGISTRY_TOKEN\",\"reason\":\"" +
             cargo_reason + "\"},{\"secret\":\"PYPI_API_TOKEN\",\"reason\":\"" + pypi_reason +
             "\"}],\"notes\":[]}\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SecretsWorld w;
        c.arrange(w);
        std::vector<std::string> args = {"secrets", "owner/tool", "--dry-run", "-o", "json"};
        if (c.stdin_zero) args.push_back("--pypi-token-stdin");
        RunOptions options = w.options();
        if (c.stdin_zero) options.stdin_path = "/dev/zero";
        auto r = run_tarnwick(args, w.home.path(), options);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(SecretsLeak, WhatGhSaysBackIsRedactedAndSurvivesAnUnreadValue) {
    const std::string cargo = "crates-ECHOED-4b1f";
    const std::string pypi = "pypi-ECHOED-90ce" + std::string(300000, 'x');
    struct Case {
        const char* name;
        std::map<std::string, std::optional<std::string>> env;
        std::string envelope;
    };
    const std::vector<Case> cases = {
        {"crates token echoed",
         {{"ECHO_SECRET", "CARGO_REGISTRY_TOKEN"}, {"ECHO_MODE", "whole"}},
         backend_envelope("gh: HTTP 422: cannot use [redacted]")},
        {"PyPI token echoed",
         {{"ECHO_SECRET", "PYPI_API_TOKEN"}, {"ECHO_MODE", "whole"}},
         backend_envelope("gh: HTTP 422: cannot use [redacted]")},
        {"private key echoed",
         {{"ECHO_SECRET", "HOMEBREW_TAP_DEPLOY_KEY"}, {"ECHO_MODE", "whole"}},
         backend_envelope("gh: HTTP 422: cannot use [redacted]")},
        {"one line of the private key echoed",
         {{"ECHO_SECRET", "HOMEBREW_TAP_DEPLOY_KEY"}, {"ECHO_MODE", "line"}},
         backend_envelope("gh: HTTP 422: bad line [redacted]")},
        {"a 300 KB token refused unread",
         {{"REFUSE_SECRET", "PYPI_API_TOKEN"}},
         backend_envelope("gh: HTTP 401: Bad credentials")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SecretsWorld w;
        auto env = c.env;
        env["PATH"] = with_stand_ins(w);
        env["CARGO_REGISTRY_TOKEN"] = cargo;
        auto r = w.run({"secrets", "owner/tool", "--pypi-token-stdin"}, env, pypi + "\n");
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.envelope);
        EXPECT_EQ(directory_entries(w.tmp.path()), std::vector<std::string>{});
    }
    // A token of two lines, of which gh says back only the second.
    SecretsWorld w;
    auto r = w.run(
        {"secrets", "owner/tool", "--pypi-token-stdin"},
        {{"PATH", with_stand_ins(w)}, {"ECHO_SECRET", "PYPI_API_TOKEN"}, {"ECHO_MODE", "line"}},
        "pypi-first-LINE-1\npypi-second-LINE-2\n");
    EXPECT_EQ(r.err, backend_envelope("gh: HTTP 422: bad line [redacted]"));
}
