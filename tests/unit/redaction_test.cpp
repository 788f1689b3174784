// Redaction of the run's secret values from text that goes into messages.
#include "core/redaction.hpp"

#include <gtest/gtest.h>

#include <vector>

using namespace tarnwick;

namespace {

struct ClearedSecrets {
    ClearedSecrets() { clear_secrets(); }
    ~ClearedSecrets() { clear_secrets(); }
};

}  // namespace

TEST(Redaction, EveryValueAndEveryLineOfAKeyIsReplaced) {
    ClearedSecrets cleared;
    const std::string key =
        "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA\nQyNTUxOQAAACD\n"
        "-----END OPENSSH PRIVATE KEY-----\n";
    add_secret("crates-123");
    add_secret("pypi-abc");
    add_secret("");  // an empty value would match everywhere; it is ignored
    add_secret_with_lines(key);
    struct Case {
        const char* name;
        std::string text, expected;
    };
    const std::vector<Case> cases = {
        {"no secret", "HTTP 401: Bad credentials\n", "HTTP 401: Bad credentials\n"},
        {"token twice", "crates-123 != crates-123x", "[redacted] != [redacted]x"},
        {"two tokens", "pypi-abc/crates-123", "[redacted]/[redacted]"},
        {"whole key is one replacement", "got " + key, "got [redacted]"},
        {"one line of the key", "bad line: QyNTUxOQAAACD.", "bad line: [redacted]."},
        {"the key's armour lines", "-----END OPENSSH PRIVATE KEY-----", "[redacted]"},
        {"a prefix of a token stays", "crates-12", "crates-12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(redact(c.text), c.expected);
    }
}

TEST(Redaction, TheReplacementIsNotSearchedAgain) {
    ClearedSecrets cleared;
    add_secret("red");
    add_secret("[");
    EXPECT_EQ(redact("red["), "[redacted][redacted]");
    clear_secrets();
    EXPECT_EQ(redact("red["), "red[");
}

TEST(Redaction, TheUserInformationOfEveryUrlIsReplaced) {
    struct Case {
        const char* name;
        std::string text, expected;
    };
    const std::vector<Case> cases = {
        {"user and token", "no answer from https://me:s3cret@mirror.example/1/a within 5 s",
         "no answer from https://[redacted]@mirror.example/1/a within 5 s"},
        {"a token alone", "http://tok3n@h:8080", "http://[redacted]@h:8080"},
        {"an @ in the token", "https://a:b@c@host/x", "https://[redacted]@host/x"},
        {"two URLs", "https://a:1@h1/x and ftp://b:2@h2",
         "https://[redacted]@h1/x and ftp://[redacted]@h2"},
        {"@ in the path is no user", "https://host/users/@me?q=a@b#c@d",
         "https://host/users/@me?q=a@b#c@d"},
        {"no user", "https://index.crates.io/se/rd/serde", "https://index.crates.io/se/rd/serde"},
        {"quoted", "fetch 'https://u:p@h' failed", "fetch 'https://[redacted]@h' failed"},
        {"no scheme", "://u:p@h and mail me@host", "://u:p@h and mail me@host"},
        {"at the end", "see git+https://x:y@", "see git+https://[redacted]@"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(redact_url_credentials(c.text), c.expected);
    }
}
