// The secret values of this run, and their removal from text that reaches a message. A child
// may echo what it was given on stdin; its stderr goes through redact() before it is used.
#pragma once

#include <string>
#include <string_view>

namespace tarnwick {

inline constexpr std::string_view kRedacted = "[redacted]";

// Remembers a value that must never appear in a message. Empty values are ignored.
void add_secret(std::string_view value);

// A multi-line secret (a private key): the whole text and each of its non-blank lines.
void add_secret_with_lines(std::string_view value);

// Forgets every remembered value.
void clear_secrets();

// text with every occurrence of every remembered value replaced by "[redacted]"; longer
// values first, so a key is replaced whole before any of its lines.
std::string redact(std::string_view text);

// text with the user information of every URL in it ("https://user:token@host/...": what
// comes between "://" and the last "@" before the host ends) replaced by "[redacted]": a
// mirror's address may carry its credentials, and a report that echoes the address must not.
std::string redact_url_credentials(std::string_view text);

}  // namespace tarnwick
