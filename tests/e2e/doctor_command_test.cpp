// `tarnwick doctor` end to end: the report with tools present, missing and too old, token
// sources named without their values, only read-only commands started (every tool a spy),
// the registries' name lookups against a local stand-in, children that hang or babble, the
// project's own items, and the workflows of a project made by an earlier template set.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "answers/render.hpp"
#include "answers/template_tree.hpp"
#include "core/json.hpp"
#include "core/product.hpp"
#include "registry_stand_in.hpp"
#include "scaffold_fixture.hpp"
#include "support/test_paths.hpp"

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

constexpr const char* kCargoToken = "cargo-secret-5d1f0c7e9a";
constexpr const char* kPypiToken = "pypi-secret-b83e22a4c6";

Answers answers() {
    return demo_answers(true);
}

class DoctorCommand : public ScaffoldRun {
protected:
    void SetUp() override {
        write_git_identity(home(), "Ada Lovelace", "ada@example.com");
        std::filesystem::create_directories(spies_.path());
        scenario("api_user.stdout", "acme-dev\n");
        scenario("repo_view.stdout", "ADMIN\n");
    }

    std::string calls_log() const { return home() + "/calls"; }

    // A spy on PATH: logs "NAME ARGS" and then runs body (a shell fragment).
    void spy(const std::string& name, const std::string& body) {
        const std::string path = spies_ / name;
        write_file(path, "#!/bin/sh\necho \"" + name + " $*\" >> '" + calls_log() + "'\n" + body);
        ASSERT_EQ(::chmod(path.c_str(), 0755), 0) << path;
    }

    // cargo and rustfmt answering their versions, and rustup naming a toolchain.
    void spy_rust() {
        spy("cargo",
            "[ \"$1\" = fmt ] && { echo 'rustfmt 1.8.0-stable'; exit 0; }\n"
            "echo 'cargo 1.90.0 (abc 2026-01-01)'\n");
        spy("rustup", "echo 'stable-x86_64-unknown-linux-gnu (default)'\n");
    }

    // Runs doctor with PATH = the fake gh (when with_gh), the spies and the shell tools.
    RunResult doctor(std::vector<std::string> args, bool with_gh = true,
                     std::map<std::string, std::optional<std::string>> env = {}) {
        args.insert(args.begin(), "doctor");
        RunOptions options;
        options.env = {{"FAKE_GH_LOG", gh_log_.path()},
                       {"FAKE_GH_SCENARIO", scenario_.path()},
                       {"CARGO_HOME", home() + "/cargo"},
                       {"CARGO_REGISTRY_TOKEN", std::nullopt},
                       {"PYPI_API_TOKEN", std::nullopt},
                       {"UV_PUBLISH_TOKEN", std::nullopt},
                       {"TARNWICK_CRATES_INDEX_URL", registry_.url() + "/index"},
                       {"TARNWICK_CRATES_API_URL", registry_.url() + "/api/v1"},
                       {"TARNWICK_PYPI_URL", registry_.url() + "/pypi-org"}};
        for (auto& [name, value] : env) options.env[name] = value;
        std::vector<std::string> tools = shell_tools();
        tools.push_back("curl");
        const std::string path = spies_.path() + ":" + tool_dir(tools);
        return tarnwick(args, path, options, with_gh);
    }

    // status of each item, from the JSON report.
    static std::map<std::string, std::string> statuses(const RunResult& r) {
        std::map<std::string, std::string> out;
        const Json report = Json::parse(r.out);
        for (const Json& item : report["items"]) {
            out[item["item"].get<std::string>()] = item["status"].get<std::string>();
        }
        return out;
    }

    static Json item(const RunResult& r, const std::string& name) {
        const Json report = Json::parse(r.out);
        for (const Json& i : report["items"]) {
            if (i["item"] == name) return i;
        }
        ADD_FAILURE() << "no item " << name << " in " << r.out;
        return Json::object();
    }

    void scenario(const std::string& file, const std::string& text) {
        write_file(scenario_ / file, text);
    }

    // Every gh call, one line each, its arguments joined by spaces.
    std::string gh_calls() const {
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(gh_log_.path())) {
            if (e.path().extension() == ".args") files.push_back(e.path());
        }
        std::sort(files.begin(), files.end());
        std::string out;
        for (const auto& f : files) {
            std::string args = read_file(f);
            std::replace(args.begin(), args.end(), '\n', ' ');
            out += "gh " + args.substr(0, args.size() - 1) + "\n";
        }
        return out;
    }

    // A project directory with a Cargo.toml (and a pyproject.toml when pypi) naming the crate
    // and the repository.
    void project(const std::string& dir, const std::string& name, bool pypi) {
        write_file(work(dir + "/Cargo.toml"), "[package]\nname = \"" + name +
                                                  "\"\nrepository = \"https://github.com/acme/" +
                                                  name + "\"\n");
        if (pypi) write_file(work(dir + "/pyproject.toml"), "[project]\nname = \"" + name + "\"\n");
    }

    TempDir spies_, gh_log_, scenario_;
    RegistryStandIn registry_;
};

const std::vector<std::string> kMachineItems = {
    "tarnwick", "git",        "author",       "cargo",      "rustfmt",  "gh",
    "gh_login", "ssh-keygen", "crates_token", "pypi_token", "workflows"};

TEST_F(DoctorCommand, ReportsEveryItemWithToolsPresent) {
    spy_rust();
    spy("git", "exec " + tool_dir({"git"}) + "/git \"$@\"\n");
    spy("ssh-keygen", "exit 1\n");
    const RunResult r =
        doctor({"acme/tool", "-o", "json"}, true,
               {{"CARGO_REGISTRY_TOKEN", kCargoToken}, {"PYPI_API_TOKEN", kPypiToken}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> names;
    const Json report = Json::parse(r.out);
    for (const Json& i : report["items"]) names.push_back(i["item"]);
    std::vector<std::string> expected = kMachineItems;
    expected.insert(expected.end() - 1, {"repo", "tap", "crate_name", "pypi_name"});
    EXPECT_EQ(names, expected);
    for (const auto& [name, status] : statuses(r)) {
        SCOPED_TRACE(name);
        EXPECT_EQ(status, name == "workflows" ? "skipped" : "ok");
    }
    EXPECT_EQ(item(r, "author")["detail"], "Ada Lovelace <ada@example.com>");
    EXPECT_EQ(item(r, "gh")["detail"], "gh 2.63.0");
    EXPECT_EQ(item(r, "rustfmt")["detail"], "rustfmt 1.8.0-stable");
    EXPECT_EQ(item(r, "crates_token")["detail"], "from $CARGO_REGISTRY_TOKEN");
    EXPECT_EQ(item(r, "pypi_token")["detail"], "from $PYPI_API_TOKEN");
    EXPECT_EQ(item(r, "tap")["detail"],
              "acme/homebrew-tap is reachable; acme-dev has admin rights");
    EXPECT_EQ(item(r, "gh_login")["detail"], "logged in as acme-dev");
    EXPECT_EQ(item(r, "crate_name")["detail"], "crate tool is free on crates.io");
    EXPECT_EQ(item(r, "pypi_name")["detail"], "package tool is free on PyPI");
    const std::string version = "tarnwick " + std::string(kVersion) + ", platform table checked 20";
    EXPECT_EQ(item(r, "tarnwick")["detail"].get<std::string>().rfind(version, 0), 0u)
        << item(r, "tarnwick")["detail"];
    EXPECT_EQ(Json::parse(r.out)["problems"], 0);
    EXPECT_TRUE(item(r, "git")["fix"].is_null());
}

TEST_F(DoctorCommand, ReportsMissingToolsAndSkipsWhatNeedsThem) {
    // No git, cargo, gh or ssh-keygen at all.
    write_file(home() + "/.gitconfig", "");
    const RunResult r = doctor({"tool", "--owner", "acme", "-o", "json"}, false);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::map<std::string, std::string> expected = {
        {"tarnwick", "ok"},        {"crate_name", "ok"},        {"pypi_name", "ok"},
        {"git", "missing"},        {"author", "missing"},       {"cargo", "missing"},
        {"rustfmt", "skipped"},    {"gh", "missing"},           {"gh_login", "skipped"},
        {"ssh-keygen", "missing"}, {"crates_token", "missing"}, {"pypi_token", "missing"},
        {"repo", "skipped"},       {"tap", "skipped"},          {"workflows", "skipped"}};
    EXPECT_EQ(statuses(r), expected);
    EXPECT_EQ(Json::parse(r.out)["problems"], 7);
    // The way this system installs gh: Homebrew on macOS, GitHub's apt repository where dpkg
    // keeps the packages.
#if defined(__APPLE__)
    EXPECT_EQ(item(r, "gh")["fix"], "brew install gh");
#else
    EXPECT_EQ(item(r, "gh")["fix"],
              std::filesystem::exists("/var/lib/dpkg/status")
                  ? "install gh from the GitHub CLI's own apt repository, set up as "
                    "https://github.com/cli/cli/blob/trunk/docs/install_linux.md describes (a "
                    "distribution's own gh may be too old)"
                  : "install gh as https://github.com/cli/cli#installation describes");
#endif
    EXPECT_EQ(item(r, "git")["fix"], "sudo apt-get install git");
    EXPECT_EQ(item(r, "crates_token")["fix"], "cargo login");
    EXPECT_EQ(item(r, "crates_token")["detail"],
              "no token in $CARGO_REGISTRY_TOKEN or the credentials file in $CARGO_HOME or "
              "~/.cargo: `tarnwick secrets` would skip CARGO_REGISTRY_TOKEN");
    EXPECT_EQ(item(r, "author")["fix"], "git config --global user.name \"Your Name\"");

    // --strict: the same report, and exit status 1 for CI.
    const RunResult strict = doctor({"tool", "--owner", "acme", "-o", "json", "--strict"}, false);
    EXPECT_EQ(strict.exit_code, 1) << strict.err;
    EXPECT_EQ(strict.err, "");
    EXPECT_EQ(Json::parse(strict.out)["problems"], 7);
}

TEST_F(DoctorCommand, JudgesGhVersionLoginAndReachability) {
    spy_rust();
    struct Case {
        std::string version;
        std::string status;
        std::string detail;
    };
    for (const Case& c : std::vector<Case>{
             {"2.23.0+dfsg1", "too_old", "gh 2.23.0: `tarnwick secrets` needs 2.36.0 or later"},
             {"2.2.9", "too_old",
              "gh 2.2.9: `tarnwick secrets` needs 2.36.0 or later, `tarnwick new --github` 2.3.0"},
             {"2.36.0", "ok", "gh 2.36.0"},
             {"banana", "unknown",
              "`gh --version` printed \"gh version banana (2026-11-01)\", which names no "
              "version"},
         }) {
        SCOPED_TRACE(c.version);
        const RunResult r = doctor({"-o", "json"}, true, {{"FAKE_GH_VERSION", c.version}});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(item(r, "gh")["status"], c.status);
        EXPECT_EQ(item(r, "gh")["detail"], c.detail);
        // The test's gh is no package's: the fix points at the GitHub CLI's installation page.
#if !defined(__APPLE__)
        if (c.status == "too_old") {
            EXPECT_EQ(item(r, "gh")["fix"],
                      "upgrade gh as https://github.com/cli/cli#installation describes");
        }
#endif
    }

    scenario("auth_status.exit", "1");
    scenario("auth_status.stderr", "You are not logged into any GitHub hosts.\n");
    scenario("repo_view_acme%homebrew-tap.exit", "1");
    scenario("repo_view_acme%homebrew-tap.stderr", "GraphQL: Could not resolve to a Repository\n");
    const RunResult r = doctor({"acme/tool", "-o", "json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(item(r, "gh_login"),
              Json::parse(R"({"detail":"`gh auth status` failed: You are not logged into any )"
                          R"(GitHub hosts.","findings":[],"fix":"gh auth login","item":"gh_login",)"
                          R"("status":"not_logged_in"})"));
    // Logged out, gh cannot tell a missing repository from a hidden one: neither is asked about,
    // and neither is told to be created.
    for (const std::string name : {"repo", "tap"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(item(r, name),
                  Json::parse(R"({"detail":"could not be checked: gh is not logged in",)"
                              R"("findings":[],"fix":"gh auth login","item":")" +
                              name + R"(","status":"skipped"})"));
    }
    EXPECT_EQ(gh_calls().find("repo view"), std::string::npos) << gh_calls();

    // Reachable without admin rights: `secrets` could not write deploy keys or secrets.
    scenario("repo_view_acme%tool.stdout", "WRITE\n");
    scenario("auth_status.exit", "0");
    const RunResult writer = doctor({"acme/tool", "-o", "json"});
    EXPECT_EQ(item(writer, "tap")["status"], "unreachable");
    EXPECT_EQ(item(writer, "tap")["fix"], "gh repo create acme/homebrew-tap --public");
    const Json writer_repo = item(writer, "repo");
    EXPECT_EQ(writer_repo["status"], "no_admin");
    EXPECT_EQ(writer_repo["detail"],
              "acme/tool is reachable, but acme-dev's permission is WRITE: `tarnwick secrets` "
              "needs admin rights (deploy keys, secrets, variables)");
    EXPECT_EQ(writer_repo["fix"],
              "gh auth login (as acme, who alone administers a personal "
              "repository)");
    // An organisation can make the account an admin.
    scenario("api_users%acme.stdout", "Organization\n");
    const RunResult org = doctor({"acme/tool", "-o", "json"});
    EXPECT_EQ(item(org, "repo")["fix"],
              "gh api --method PUT repos/acme/tool/collaborators/acme-dev -f permission=admin "
              "(run by an admin of acme)");

    // A malformed --tap or repository is a usage error, not a finding, and nothing runs.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"acme/tool", "--tap", "nope"}, {"--", "-acme/tool"}}) {
        SCOPED_TRACE(args.back());
        std::filesystem::remove_all(gh_log_.path());
        const RunResult bad = doctor(args);
        EXPECT_EQ(bad.exit_code, 3);
        EXPECT_EQ(bad.out, "");
        EXPECT_NE(bad.err.find("\"kind\":\"usage\""), std::string::npos) << bad.err;
        EXPECT_FALSE(std::filesystem::exists(gh_log_.path()));
    }
}

TEST_F(DoctorCommand, NamesTokenSourcesButNeverTheirValues) {
    spy_rust();
    write_file(home() + "/cargo/credentials.toml",
               std::string("[registry]\ntoken = \"") + kCargoToken + "\"\n");
    write_file(home() + "/.pypirc", std::string("[pypi]\npassword = ") + kPypiToken + "\n");
    for (const char* format : {"json", "text"}) {
        SCOPED_TRACE(format);
        const RunResult r = doctor({"acme/tool", "-o", format});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        for (const char* value : {kCargoToken, kPypiToken}) {
            EXPECT_EQ(r.out.find(value), std::string::npos) << r.out;
            EXPECT_EQ(r.err.find(value), std::string::npos) << r.err;
        }
        EXPECT_NE(r.out.find("from " + home() + "/cargo/credentials.toml"), std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("from " + home() + "/.pypirc"), std::string::npos) << r.out;
    }
    // Nor on any gh command line or input.
    for (const auto& e : std::filesystem::directory_iterator(gh_log_.path())) {
        const std::string logged = read_file(e.path());
        EXPECT_EQ(logged.find(kCargoToken), std::string::npos) << e.path();
        EXPECT_EQ(logged.find(kPypiToken), std::string::npos) << e.path();
    }
    // The environment comes first, as for `secrets`.
    const RunResult env = doctor({"-o", "json"}, true, {{"UV_PUBLISH_TOKEN", " other "}});
    EXPECT_EQ(item(env, "pypi_token")["detail"], "from $UV_PUBLISH_TOKEN");
}

TEST_F(DoctorCommand, StartsOnlyReadOnlyCommands) {
    spy_rust();
    spy("git", "exec " + tool_dir({"git"}) + "/git \"$@\"\n");
    spy("ssh-keygen", "exit 0\n");
    const RunResult r = doctor({"acme/tool", "--tap", "acme/homebrew-taps"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(read_file(calls_log()),
              "git --version\n"
              "git config user.name\n"
              "git config user.email\n"
              "rustup show active-toolchain\n"
              "cargo --version\n"
              "cargo fmt --version\n");
    EXPECT_EQ(gh_calls(),
              "gh --version\n"
              "gh auth status\n"
              "gh api user --jq .login\n"
              "gh repo view acme/tool --json viewerPermission --jq .viewerPermission\n"
              "gh repo view acme/homebrew-taps --json viewerPermission --jq .viewerPermission\n");
    EXPECT_TRUE(std::filesystem::is_empty(work()));
    // The registries are asked by GET with a User-Agent naming the program.
    const std::string agent =
        "tarnwick/" + std::string(kVersion) + " (doctor name lookup; +https://ordoval.dev)";
    EXPECT_EQ(registry_.requests(),
              (std::vector<std::string>{"/index/to/ol/tool\t" + agent,
                                        "/pypi-org/pypi/tool/json\t" + agent}));
}

TEST_F(DoctorCommand, FindsStaleWorkflowsInAProjectFromEarlierTemplates) {
    spy_rust();
    // The earlier template set, rendered as `new` rendered it then.
    const std::filesystem::path root = std::string(TARNWICK_SOURCE_DIR) + "/template-sets/0.1.6";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        std::string rel = entry.path().lexically_relative(root).string();
        rel.resize(rel.size() - 5);  // ".tmpl"
        write_file(work("old/" + rel),
                   replace_placeholders(cut_sections(read_file(entry.path()), answers()), answers(),
                                        "0.1.6"));
    }
    std::vector<std::string> written;
    ASSERT_TRUE(render_tree(template_root(), work("now"), answers(), "0.2.0", written).ok());

    const RunResult old = doctor({"--project", "old", "-o", "json"});
    ASSERT_EQ(old.exit_code, 0) << old.err;
    for (const char* file : {".github/workflows/ci.yml", ".github/workflows/release.yml"}) {
        SCOPED_TRACE(file);
        const Json i = item(old, file);
        EXPECT_EQ(i["status"], "stale");
        EXPECT_EQ(i["fix"], "tarnwick update old");
        EXPECT_TRUE(std::any_of(i["findings"].begin(), i["findings"].end(), [](const Json& f) {
            return f["message"] ==
                       "actions/checkout@v4 is on a tag, not a commit SHA; this tarnwick pins "
                       "v7.0.1 (3d3c42e5aac5)" &&
                   f["severity"] == "warning" && f["fix"] == "tarnwick update old";
        })) << i;
    }
    const Json release = item(old, ".github/workflows/release.yml")["findings"];
    std::map<std::string, std::string> severity;
    for (const Json& f : release) {
        const std::string m = f["message"];
        severity[m.substr(0, m.find(" is "))] = f["severity"];
    }
    EXPECT_EQ(severity["runner image macos-14"], "error");
    EXPECT_EQ(severity["runner image ubuntu-22.04"], "warning");

    // Today's templates are current; run from inside the project, the fix is plain update.
    RunOptions inside;
    inside.cwd = work("now");
    inside.env = {{"TARNWICK_CRATES_INDEX_URL", "http://127.0.0.1:1"},
                  {"TARNWICK_PYPI_URL", "http://127.0.0.1:1"}};
    const RunResult now =
        tarnwick({"doctor", "-o", "json"}, spies_.path() + ":" + tool_dir(shell_tools()), inside);
    ASSERT_EQ(now.exit_code, 0) << now.err;
    EXPECT_EQ(item(now, ".github/workflows/ci.yml")["status"], "ok");
    EXPECT_EQ(item(now, ".github/workflows/release.yml")["status"], "ok");

    const RunResult text = doctor({"--project", "old", "-o", "text"});
    EXPECT_NE(text.out.find("fix: tarnwick update old\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(": error: runner image macos-14 is retired (2026-11-02; "
                            "actions/runner-images#13518): the job never starts\n"),
              std::string::npos)
        << text.out;
}

TEST_F(DoctorCommand, AGitTooOldForUpdateIsAProblem) {
    spy_rust();
    spy("git", "[ \"$1\" = --version ] && { echo 'git version 2.37.4'; exit 0; }\nexit 1\n");
    const RunResult r = doctor({"-o", "json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(item(r, "git"),
              Json({{"item", "git"},
                    {"status", "too_old"},
                    {"detail", "git version 2.37.4: `tarnwick update` needs git 2.38.0 or newer"},
                    {"fix", "sudo apt-get install --only-upgrade git"},
                    {"findings", Json::array()}}));
}

// What doctor says about `update`: the record's set, no record, a record from a newer
// tarnwick; and `tarnwick update` is the fix only where the update would change the line.
TEST_F(DoctorCommand, SaysWhetherUpdateCanRunAndWhereItWouldFix) {
    spy_rust();
    const std::filesystem::path root = std::string(TARNWICK_SOURCE_DIR) + "/template-sets/0.1.6";
    for (const char* dir : {"old", "recorded", "future"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) continue;
            std::string rel = entry.path().lexically_relative(root).string();
            rel.resize(rel.size() - 5);  // ".tmpl"
            write_file(work(std::string(dir) + "/" + rel),
                       replace_placeholders(cut_sections(read_file(entry.path()), answers()),
                                            answers(), "0.1.6"));
        }
    }
    // The same stale workflows under a record of today's set: `update` has nothing to do.
    std::vector<std::string> written;
    ASSERT_TRUE(render_tree(template_root(), work("now"), answers(), "0.2.0", written).ok());
    const std::string record = read_file(work("now/.tarnwick.toml"));
    write_file(work("recorded/.tarnwick.toml"), record);
    const auto at = record.find("\"0.2.0\"");
    write_file(work("future/.tarnwick.toml"),
               record.substr(0, at) + "\"9.1.0\"" + record.substr(at + 7));
    struct Case {
        const char* project;
        const char* status;
        std::string detail_start;
        std::optional<std::string> fix;
        std::string workflow_fix_start;
    };
    const std::vector<Case> cases = {
        {"old", "unknown", "no .tarnwick.toml: a project made before tarnwick 0.2.0",
         "tarnwick update old --dry-run", "tarnwick update old"},
        {"recorded", "ok", "made from the template set of this tarnwick, 0.2.0", std::nullopt,
         "edit line "},
        {"future", "too_new", "made by tarnwick 9.1.0",
         "upgrade tarnwick: make install from a "
         "newer checkout",
         "edit line "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.project);
        const RunResult r = doctor({"--project", c.project, "-o", "json"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const Json u = item(r, "update");
        EXPECT_EQ(u["status"], c.status);
        EXPECT_EQ(u["detail"].get<std::string>().rfind(c.detail_start, 0), 0u) << u;
        EXPECT_EQ(u["fix"], c.fix ? Json(*c.fix) : Json(nullptr));
        const Json ci = item(r, ".github/workflows/ci.yml");
        EXPECT_EQ(ci["status"], "stale");
        EXPECT_EQ(ci["fix"].get<std::string>().rfind(c.workflow_fix_start, 0), 0u) << ci;
    }
}

// The name lookups: free, this project's, or another project's; and a registry that does not
// answer is unknown, which is not a problem.
TEST_F(DoctorCommand, LooksUpTheCrateAndPackageNames) {
    spy_rust();
    project("p", "demo-tool", true);
    struct Case {
        std::string name;
        std::map<std::string, RegistryStandIn::Answer> answers;
        std::string crate_status, crate_detail, pypi_status, pypi_detail;
    };
    const std::string ours = R"({"crate":{"repository":"https://github.com/acme/demo-tool.git"}})";
    const std::vector<Case> cases = {
        {"free",
         {},
         "ok",
         "crate demo-tool is free on crates.io",
         "ok",
         "package demo-tool is free on PyPI"},
        {"ours",
         {{"/index/de/mo/demo-tool", {200, "{}\n"}},
          {"/api/v1/crates/demo-tool", {200, ours}},
          {"/pypi-org/pypi/demo-tool/json",
           {200, R"({"info":{"project_urls":{"Source":"https://github.com/acme/demo-tool"}}})"}}},
         "ok",
         "crate demo-tool on crates.io is this project's (https://github.com/acme/demo-tool)",
         "ok",
         "package demo-tool on PyPI is this project's (https://github.com/acme/demo-tool)"},
        {"taken by the other spelling",
         {{"/index/de/mo/demo_tool", {200, "{}\n"}},
          {"/api/v1/crates/demo_tool", {200, R"({"crate":{"repository":"https://x.example/y"}})"}},
          {"/pypi-org/pypi/demo-tool/json",
           {200, R"({"info":{"home_page":"https://z.example"}})"}}},
         "taken",
         "crate demo_tool on crates.io belongs to https://x.example/y: the first release could not "
         "publish it",
         "taken",
         "package demo-tool on PyPI belongs to another project (https://z.example): the first "
         "release could not publish it"},
        {"registry error",
         {{"/index/de/mo/demo-tool", {503, ""}}, {"/pypi-org/pypi/demo-tool/json", {500, ""}}},
         "unknown",
         "",
         "unknown",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegistryStandIn registry;
        for (const auto& [path, answer] : c.answers) registry.answer(path, answer);
        const RunResult r = doctor({"--project", "p", "-o", "json"}, true,
                                   {{"TARNWICK_CRATES_INDEX_URL", registry.url() + "/index"},
                                    {"TARNWICK_CRATES_API_URL", registry.url() + "/api/v1"},
                                    {"TARNWICK_PYPI_URL", registry.url() + "/pypi-org"}});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(item(r, "crate_name")["status"], c.crate_status);
        EXPECT_EQ(item(r, "pypi_name")["status"], c.pypi_status);
        if (!c.crate_detail.empty()) {
            EXPECT_EQ(item(r, "crate_name")["detail"], c.crate_detail);
        }
        if (!c.pypi_detail.empty()) {
            EXPECT_EQ(item(r, "pypi_name")["detail"], c.pypi_detail);
        }
    }
    // Nothing listening: unknown, naming what did not answer, and no problem counted for it.
    const RunResult closed = doctor({"--project", "p", "-o", "json"}, true,
                                    {{"TARNWICK_CRATES_INDEX_URL", "http://127.0.0.1:1"},
                                     {"TARNWICK_PYPI_URL", "http://127.0.0.1:1"}});
    EXPECT_EQ(item(closed, "crate_name")["status"], "unknown");
    EXPECT_EQ(item(closed, "crate_name")["detail"].get<std::string>().rfind(
                  "http://127.0.0.1:1/de/mo/demo-tool did not answer: curl: (7)", 0),
              0u)
        << item(closed, "crate_name");
    const RunResult free = doctor({"--project", "p", "-o", "json"});
    EXPECT_EQ(Json::parse(closed.out)["problems"], Json::parse(free.out)["problems"]);

    // A mirror's credentials in its address are never echoed, in either form.
    for (const char* format : {"json", "text"}) {
        SCOPED_TRACE(format);
        const RunResult mirror =
            doctor({"--project", "p", "-o", format}, true,
                   {{"TARNWICK_CRATES_INDEX_URL", "http://me:s3cret@127.0.0.1:1/index"},
                    {"TARNWICK_PYPI_URL", "http://t0ken@127.0.0.1:1"}});
        ASSERT_EQ(mirror.exit_code, 0) << mirror.err;
        for (const char* secret : {"s3cret", "t0ken", "me:"}) {
            EXPECT_EQ(mirror.out.find(secret), std::string::npos) << mirror.out;
        }
        EXPECT_NE(mirror.out.find("http://[redacted]@127.0.0.1:1/index/de/mo/demo-tool did not "
                                  "answer: curl: (7)"),
                  std::string::npos)
            << mirror.out;
        EXPECT_NE(mirror.out.find("http://[redacted]@127.0.0.1:1/pypi/demo-tool/json did not "
                                  "answer"),
                  std::string::npos)
            << mirror.out;
    }
}

// The items that follow the project: PyPI only with a wheel, Cargo.lock present and committed;
// and a --project that is not a directory is a usage error naming it.
TEST_F(DoctorCommand, ProjectItemsFollowTheProject) {
    spy_rust();
    spy("git", "exec " + tool_dir({"git"}) + "/git \"$@\"\n");
    project("p", "demo-tool", false);
    const RunResult none = doctor({"--project", "p", "-o", "json"});
    EXPECT_EQ(item(none, "pypi_token")["status"], "skipped");
    EXPECT_EQ(statuses(none).count("pypi_name"), 0u);
    EXPECT_EQ(item(none, "cargo_lock")["status"], "missing");
    EXPECT_EQ(item(none, "cargo_lock")["fix"],
              "cargo generate-lockfile --manifest-path p/Cargo.toml");

    write_file(work("p/Cargo.lock"), "# lock\n");
    git(work("p"), {"init", "-q"});
    const RunResult uncommitted = doctor({"--project", "p", "-o", "json"});
    EXPECT_EQ(item(uncommitted, "cargo_lock")["status"], "uncommitted");
    EXPECT_EQ(item(uncommitted, "cargo_lock")["detail"].get<std::string>().rfind(
                  "Cargo.lock is not committed (`git -C p ls-tree --name-only HEAD -- Cargo.lock` "
                  "failed: ",
                  0),
              0u)
        << item(uncommitted, "cargo_lock");
    EXPECT_EQ(item(uncommitted, "cargo_lock")["fix"],
              "git -C p add Cargo.lock && git -C p commit -m \"Commit Cargo.lock\"");
    git(work("p"), {"add", "Cargo.lock"});
    git(work("p"), {"-c", "user.name=A", "-c", "user.email=a@b.c", "commit", "-q", "-m", "lock"});
    const RunResult committed = doctor({"--project", "p", "-o", "json"});
    EXPECT_EQ(item(committed, "cargo_lock")["status"], "ok");

    for (const char* missing : {"/nonexistent", "p/Cargo.toml"}) {
        SCOPED_TRACE(missing);
        const RunResult bad = doctor({"--project", missing});
        EXPECT_EQ(bad.exit_code, 3);
        EXPECT_EQ(bad.out, "");
        EXPECT_NE(bad.err.find("invalid --project \\\"" + std::string(missing) + "\\\""),
                  std::string::npos)
            << bad.err;
    }
}

// A spy gh with each body in turn: the named item has the status and detail (when given), and
// the report stays small whatever gh printed.
struct GhCase {
    std::string gh;  // the spy's body
    std::string item, status, detail;
};

class DoctorGh : public DoctorCommand {
protected:
    void judge(const std::vector<GhCase>& cases) {
        spy_rust();
        spy("tr", "exec /usr/bin/tr \"$@\"\n");
        spy("head", "exec /usr/bin/head \"$@\"\n");
        spy("sleep", "exec /bin/sleep \"$@\"\n");
        for (const GhCase& c : cases) {
            SCOPED_TRACE(c.gh);
            spy("gh", c.gh);
            const RunResult r = doctor({"-o", "json"}, false);
            ASSERT_EQ(r.exit_code, 0) << r.err;
            EXPECT_EQ(item(r, c.item)["status"], c.status);
            const std::string detail = item(r, c.item)["detail"];
            if (!c.detail.empty()) {
                EXPECT_EQ(detail, c.detail);
            }
            EXPECT_LT(detail.size(), 300u);
            EXPECT_LT(r.out.size(), 8192u);
        }
    }
};

// Output that has no end of line is cut in what the report quotes; a CRLF version line reads
// as a version; a failure with nothing on stderr says so.
TEST_F(DoctorGh, SaysWhatHappenedInABoundedDetail) {
    judge({
        {"printf 'gh version 2.40.0 (2026-01-01)\\r\\n'\n", "gh", "ok", "gh 2.40.0"},
        {"exit 3\n", "gh", "unusable",
         "`gh --version` exited with status 3 and printed nothing on stderr"},
        {"head -c 5000000 /dev/zero | tr '\\0' x\n", "gh", "unknown", ""},
    });
}

// A child that hangs is stopped after 5 s and reported as unknown (two tests, so that CTest
// can wait for both at once).
TEST_F(DoctorGh, StopsAQuestionThatHangs) {
    judge({{"[ \"$1\" = --version ] && { echo gh version 2.63.0; exit 0; }\nexec sleep 30\n",
            "gh_login", "unknown", "`gh auth status` did not finish within 5 s and was stopped"}});
}

// A gh that hangs on its version is asked nothing more.
TEST_F(DoctorGh, AsksNothingMoreOfAGhThatHangs) {
    judge({{"exec sleep 30\n", "gh_login", "skipped", "needs a gh that answers"}});
}

// Children that other modules start for doctor are bounded too: a rustup that would name the
// toolchain only after 20 s is stopped at the time limit, and cargo is then unusable.
TEST_F(DoctorCommand, BoundsChildrenStartedForIt) {
    spy_rust();
    spy("rustup", "/bin/sleep 20\necho 'stable-x86_64-unknown-linux-gnu (default)'\n");
    const RunResult r = doctor({"-o", "json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(item(r, "cargo")["status"], "unusable");
    EXPECT_EQ(item(r, "rustfmt")["status"], "skipped");
}

// A project's own workflow files: judged one finding per line with its severity; fixed by
// `update` only where the template moved on, else by an edit; too large files refused unread;
// only the first 200 files judged.
TEST_F(DoctorCommand, JudgesWorkflowFilesAndBoundsThem) {
    spy_rust();
    write_file(
        work("p/.github/workflows/mine.yml"),
        "jobs:\n  a:\n    runs-on: [self-hosted, macos-14]\n    steps:\n"
        "      - uses: actions/checkout@3d3c42e5aac5ba805825da76410c181273ba90b1 # v7.0.1\n"
        "      - uses: actions/setup-node@0123456789abcdef0123456789abcdef01234567 # v4.2.0\n");
    const RunResult r = doctor({"--project", "p", "-o", "json"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string edit =
        "edit line 3: replace macos-14 with an available image (macos-15, macos-15-intel, "
        "macos-26-intel)";
    const Json mine = item(r, ".github/workflows/mine.yml");
    EXPECT_EQ(mine["status"], "stale");
    EXPECT_EQ(mine["detail"], "1 error, 0 warnings, 1 note");
    EXPECT_EQ(mine["fix"], edit);
    ASSERT_EQ(mine["findings"].size(), 2u) << mine;
    EXPECT_EQ(mine["findings"][0],
              Json({{"fix", edit},
                    {"line", 3},
                    {"message",
                     "runner image macos-14 is retired (2026-11-02; actions/runner-images#13518): "
                     "the job never starts"},
                    {"severity", "error"}}));
    EXPECT_EQ(mine["findings"][1],
              Json({{"fix", nullptr},
                    {"line", 6},
                    {"message",
                     "actions/setup-node is not in this tarnwick's table: newer than this tarnwick "
                     "knows"},
                    {"severity", "note"}}));

    // Sparse files are refused by their size, never read: 5 MiB and 2 GiB.
    const std::string dir = work("p/.github/workflows");
    for (const auto& [name, size] :
         {std::pair{"big.yml", off_t{5} << 20}, std::pair{"huge.yml", off_t{2} << 30}}) {
        const int fd = ::open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    }
    for (int i = 0; i < 250; ++i)
        write_file(dir + "/w" + std::to_string(1000 + i) + ".yml", "on: push\n");
    const RunResult many = doctor({"--project", "p", "-o", "json"});
    ASSERT_EQ(many.exit_code, 0) << many.err;
    EXPECT_EQ(item(many, ".github/workflows/huge.yml")["status"], "too_large");
    EXPECT_EQ(item(many, ".github/workflows/big.yml")["detail"],
              "5242880 bytes, over the 4 MiB this tarnwick reads: not judged");
    EXPECT_EQ(item(many, "workflows")["detail"],
              "judged the first 200 of 253 workflow files by name; 53 were skipped");
    EXPECT_EQ(statuses(many).count(".github/workflows/w1196.yml"), 1u);
    EXPECT_EQ(statuses(many).count(".github/workflows/w1197.yml"), 0u);
}

}  // namespace
