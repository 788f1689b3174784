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
