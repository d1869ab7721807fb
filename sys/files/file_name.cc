#include "sys/files/file_name.h"

#include <array>

#include "sys/dos/dos_path_rules.h"
#include "sys/failure.h"
#include "sys/failure_numbers.h"
#include "sys/text.h"

namespace jorlu {

namespace {

// "\" and the drive's current directory as the system reports it, each
// component followed by '\': what a name given without a root begins with
// after its drive. `at_component` is told where each component starts.
template <typename AtComponent>
void append_directory(std::string& full, std::string_view directory, AtComponent at_component) {
  full += '\\';
  std::size_t start = 0;
  while (start < directory.size()) {
    std::size_t end = directory.find('\\', start);
    if (end == std::string_view::npos) end = directory.size();
    if (end > start) {
      at_component(full.size());
      full.append(directory, start, end - start);
      full += '\\';
    }
    start = end + 1;
  }
}

// The current drive's current directory, or 68 when the system will not give it.
std::string current_directory_of(System& system, char drive) {
  std::string directory;
  DosError error = system.current_directory(drive, directory);
  const std::string about =
      "get the current directory of drive " + std::string(1, drive) + ": to resolve a name";
  raise_if_critical(error, about);
  if (error != dos::kOk) raise_failure(failure::kDeviceUnavailable, about, {}, error);
  return directory;
}

// What a name given to the resolution may not hold. Narrower than the bytes
// no file name holds: separators and wildcards have their meaning here and are
// taken first, and a blank may stand in a name (inside it, or as padding).
bool is_forbidden(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == ':' || is_special_in_file_names(c);
}

// Builds the full name and the system's spelling of it side by side, one
// character of the caller's name at a time.
class Resolver {
 public:
  // `name` is the caller's name, which a refusal names.
  Resolver(ResolvedName& out, std::string_view name)
      : full_(out.absolute_name), spelled_(out.spelled_name), name_(name) {}

  // The drive's current directory, as the system reports it, below "D:\".
  void enter_directory(std::string_view directory) {
    append_directory(full_, directory, [this](std::size_t start) { push_full(start); });
    check_length();
    begin_component();
  }

  // A name that starts with a separator starts at the drive's root.
  void enter_root() {
    full_ += '\\';
    spelled_ += '\\';
    check_length();
    begin_component();
  }

  // Blanks are held back until a character of the same part follows them:
  // at the end of a name part or an extension they are padding, as in a DOS
  // directory entry, and go.
  void add(char c) {
    if (c == ' ' && dots_ == 0) {
      if (full_.size() >= kFullNameLimit) refuse("longer than 128 characters");
      ++held_blanks_;
      return;
    }
    // A blank that begins a component before its dot is no padding of a name
    // part: the component keeps it.
    bool part_goes_on = !is_separator(c) && (c != '.' || full_.size() == full_start_);
    int blanks = part_goes_on ? held_blanks_ : 0;
    held_blanks_ = 0;
    for (; blanks > 0; --blanks) take(' ');
    take(c);
  }

  // A name ending in "." or ".." has that component resolved like one that a
  // separator ends, without the separator.
  void finish(ResolvedName& out) {
    held_blanks_ = 0;
    drop_padding();
    if (dots_ > 0) drop_dot_component();
    out.last_component = full_start_;
    out.spelled_last_component = spelled_start_;
    out.wildcard = wildcard_;
    out.shortened = shortened_;
  }

 private:
  void take(char c) {
    // Every character counts toward the limit as it comes, also one that goes
    // again: the separator after "." or "..", an extension's fourth character.
    if (full_.size() >= kFullNameLimit) refuse("longer than 128 characters");
    if (is_separator(c)) {
      end_component();
      return;
    }
    if (dots_ > 0) {
      // "." or ".."; a third dot or anything after the dots is refused.
      if (c == '.' && dots_ == 1) {
        dots_ = 2;
        append('.', '.');
        return;
      }
      refuse("a component of dots");
    }
    if (c == '.') {
      if (full_.size() == full_start_) {
        dots_ = 1;
      } else {
        if (in_extension_) refuse("two dots in a component");
        in_extension_ = true;
      }
      append('.', '.');
      return;
    }
    if (is_forbidden(c)) refuse("a character no file name holds");
    if (c == '*' || c == '?') {
      // Wildcards are kept whole and count toward neither part of 8.3.
      wildcard_ = true;
      append(c, c);
      return;
    }
    if (in_extension_) {
      if (extension_length_ == 3) {  // beyond the third: dropped
        shortened_ = true;
        return;
      }
      ++extension_length_;
    } else if (base_length_ == 8) {
      drop_padding();  // the name part ends here: its last blanks are padding
      append('.', '.');
      in_extension_ = true;
      extension_length_ = 1;
      shortened_ = true;
    } else {
      ++base_length_;
    }
    append(upper_byte(c), c);
  }

  void append(char upper, char spelled) {
    full_ += upper;
    spelled_ += spelled;
    check_length();
  }

  // Blanks a shortening left at the end of a part (before the dot it put in,
  // or before extension characters it dropped) are padding too; a component
  // of nothing but blanks keeps them, as nothing else names it.
  void drop_padding() {
    std::size_t end = full_.size();
    while (end > full_start_ && full_[end - 1] == ' ') --end;
    if (end == full_start_) return;
    spelled_.resize(spelled_.size() - (full_.size() - end));
    full_.resize(end);
  }

  void check_length() {
    if (full_.size() > kFullNameLimit) refuse("longer than 128 characters");
  }

  // At most 64 components fit in 128 characters.
  void push_full(std::size_t start) {
    if (full_depth_ == full_starts_.size()) refuse("more than 64 components");
    full_starts_[full_depth_++] = start;
  }

  void begin_component() {
    full_start_ = full_.size();
    spelled_start_ = spelled_.size();
    dots_ = 0;
    in_extension_ = false;
    base_length_ = 0;
    extension_length_ = 0;
    wildcard_ = false;
    shortened_ = false;
  }

  void end_component() {
    drop_padding();
    if (dots_ > 0) {
      drop_dot_component();
    } else {
      if (full_.size() == full_start_) refuse("an empty component");
      push_full(full_start_);
      spelled_starts_[spelled_depth_++] = spelled_start_;
      full_ += '\\';
      spelled_ += '\\';
      check_length();
    }
    begin_component();
  }

  // "." goes; ".." goes with the component before it, which is the current
  // directory's own when the name has none left: the system is then handed
  // the ".." itself.
  void drop_dot_component() {
    full_.resize(full_start_);
    spelled_.resize(spelled_start_);
    if (dots_ == 1) return;
    if (full_depth_ == 0) refuse("\"..\" in the root");
    full_.resize(full_starts_[--full_depth_]);
    if (spelled_depth_ > 0)
      spelled_.resize(spelled_starts_[--spelled_depth_]);
    else
      spelled_ += "..\\";
    full_start_ = full_.size();
    spelled_start_ = spelled_.size();
  }

  [[noreturn]] void refuse(std::string_view why) const {
    raise_failure(failure::kBadFileName, "resolve the name (" + std::string(why) + ")", name_);
  }

  std::string& full_;
  std::string& spelled_;
  std::string_view name_;
  std::array<std::size_t, 65> full_starts_{};     // finished components in full_
  std::array<std::size_t, 65> spelled_starts_{};  // the name's own, in spelled_
  std::size_t full_depth_ = 0;
  std::size_t spelled_depth_ = 0;
  std::size_t full_start_ = 0;  // where the component being read starts
  std::size_t spelled_start_ = 0;
  int dots_ = 0;  // 1 or 2 while the component is "." or ".."
  bool in_extension_ = false;
  int base_length_ = 0;
  int extension_length_ = 0;
  bool wildcard_ = false;
  bool shortened_ = false;  // the component lost characters or gained a dot
  int held_blanks_ = 0;
};

}  // namespace

ResolvedName resolve_file_name(System& system, std::string_view name, bool for_deletion) {
  if (name.empty() && !for_deletion)
    raise_failure(failure::kBadFileNameOrNumber, "resolve an empty file name");
  const std::string_view given = name;

  ResolvedName out;
  out.absolute_name.reserve(kFullNameLimit + 1);
  Resolver resolver(out, given);

  char drive;
  if (has_drive_prefix(name)) {
    drive = upper_byte(name[0]);
    out.spelled_name += drive;
    out.spelled_name += ':';
    name.remove_prefix(2);
  } else {
    drive = system.current_drive();
  }
  out.absolute_name += drive;
  out.absolute_name += ':';

  if (name.empty() || !is_separator(name.front())) {
    resolver.enter_directory(current_directory_of(system, drive));
  } else {
    name.remove_prefix(1);
    resolver.enter_root();
  }

  for (char c : name) resolver.add(c);
  resolver.finish(out);
  // On the host the long spelling and the short one are two files: a deletion
  // names exactly the file it was given or none.
  if (for_deletion && out.shortened)
    raise_failure(failure::kBadFileName,
                  "delete a name the 8.3 rules would shorten (so naming another file)", given);
  return out;
}

DirectoryRoom current_directory_room(System& system) {
  DirectoryRoom room;
  char drive = system.current_drive();
  room.full += drive;
  room.full += ':';
  append_directory(room.full, current_directory_of(system, drive), [](std::size_t) {});
  return room;
}

bool DirectoryRoom::fits(std::string_view plain_name) const {
  return full.size() + plain_name.size() <= kFullNameLimit;
}

}  // namespace jorlu
