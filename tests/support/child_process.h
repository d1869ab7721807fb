// A case that needs a process of its own: another user, a lower limit, a
// mount namespace of its own. What the child changes ends with it.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace jorlu::test {

// Runs `body` in a child process and gives its exit status (-1 where the
// child could not be had or did not exit).
int in_child(const std::function<int()>& body);

// Runs `body` in a child process and gives the text it returns; nullopt where
// `body` returns nullopt (the case cannot be arranged there) or the child
// failed.
std::optional<std::string> text_from_child(const std::function<std::optional<std::string>()>& body);

// Gives up root for the ordinary user nobody, so that permissions hold; an
// ordinary user is one already. For a child only.
bool as_ordinary_user();

// A mount namespace of the child's own (with a user namespace where the child
// is no root), so that its mounts never reach the machine's.
bool in_private_mounts();

// `directory` bound onto itself read-only; in private mounts only.
bool read_only_bind(const std::string& directory);

// A tmpfs at `directory` with the mount `options` ("size=16k"); in private
// mounts only.
bool small_tmpfs(const std::string& directory, const std::string& options);

// Writes `text` to the file at `path`; whether it all went.
bool write_text(const std::string& path, const std::string& text);

}  // namespace jorlu::test
