// No secret leaves tarnwick except on gh's stdin: distinctive token values from every source and
// the generated private keys are searched for in every logged argument, every report, every
// error envelope and every file left in TMPDIR.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/secrets_support.hpp"

using namespace tarnwick::testing;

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
    w.answer("repo_deploy-key_list.stdout", "[{\"id\":77,\"title\":\"tool release (CI push)\"}]");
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
