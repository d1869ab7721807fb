/*
 * Reads the command line into one Arguments value or a refusal. Two tables hold the known words;
 * read_arguments matches each argument against them, stores option values as it goes, and checks
 * that options suit the command only after the last word, so their order is free. The first
 * problem met returns at once through refused(), and nothing read before it is kept.
 */
#include "app/arguments/arguments.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "sys/text.h"

namespace jorlu {

namespace {

// The command words, each with its short form where it has one.
struct CommandWord {
  std::string_view long_form, short_form;
  Command command;
};
// The first form is also the name used in messages. kRun has no entry, as it is the command when
// no word is given.
constexpr CommandWord kCommandWords[] = {
    {"--help", "-h", Command::kHelp},
    {"--version", "-V", Command::kVersion},
    {"--check", "", Command::kCheck},
    {"--status", "", Command::kStatus},
};

// The options that take a value, and the command each belongs to.
enum class Option { kWarn, kCrit, kMetrics, kLockWait };
// --check is a run over a host that changes nothing: an option that changes
// what a run decides is taken by it too.
struct OptionWord {
  std::string_view form;
  Option option;
  Command belongs_to;
  bool also_checked = false;
};
// Only --lock-wait sets also_checked, so --check accepts it but turns down --metrics.
constexpr OptionWord kOptionWords[] = {
    {"--warn", Option::kWarn, Command::kStatus},
    {"--crit", Option::kCrit, Command::kStatus},
    {"--metrics", Option::kMetrics, Command::kRun},
    {"--lock-wait", Option::kLockWait, Command::kRun, true},
};

bool taken_by(const OptionWord& option, Command command) {
  return option.belongs_to == command || (option.also_checked && command == Command::kCheck);
}

std::string_view command_name(Command command) {
  for (const CommandWord& word : kCommandWords)
    if (word.command == command) return word.long_form;
  // Reached for a command without a word in the table, so that a message can read "--warn belongs
  // to --status, not to a run".
  return "a run";
}

// A whole number of minutes or seconds, 0 to a year's worth.
std::optional<long> count_of(std::string_view text) {
  // At most eight digits keeps the value at 99999999 or less, which fits even a 32-bit long, so
  // the loop below cannot overflow. Leading zeros count towards the eight.
  if (text.empty() || text.size() > 8) return std::nullopt;
  long value = 0;
  for (char c : text) {
    // Signs, spaces and decimal points fail here too, so "-5" and "1.5" are not counts.
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// Starts from a fresh Arguments, so no option value read earlier goes out with a refusal.
Arguments refused(std::string text) {
  Arguments arguments;
  arguments.command = Command::kRefused;
  arguments.refusal = std::move(text) + "; see jorlu --help";
  return arguments;
}

}  // namespace

Arguments read_arguments(int argc, const char* const* argv) {
  Arguments arguments;
  std::optional<Command> command;
  // Which command each option given asks for, checked once the words are read.
  std::optional<std::pair<std::string_view, Command>> option_for;
  std::vector<const OptionWord*> options;
  // Starts at 1 to pass over the program's name; with no arguments the loop does not run and the
  // command stays kRun.
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    if (word.empty()) return refused("an empty argument");
    const CommandWord* named = nullptr;
    // The test for an empty short form keeps a command without one from matching on it.
    for (const CommandWord& c : kCommandWords)
      if (word == c.long_form || (!c.short_form.empty() && word == c.short_form)) named = &c;
    if (named) {
      // Giving the same command twice, even as -h and --help, is accepted; two different ones are
      // refused.
      if (command && *command != named->command)
        return refused(std::string(command_name(*command)) + " and " +
                       std::string(named->long_form) + " together");
      command = named->command;
      continue;
    }
    const OptionWord* option = nullptr;
    std::string_view value;
    bool has_value = false;
    for (const OptionWord& o : kOptionWords) {
      // Two spellings are taken, "--warn 5" and "--warn=5". The '=' must come right after the
      // form, so "--warning=5" matches nothing and is refused as unknown.
      if (word == o.form) {
        option = &o;
      } else if (word.size() > o.form.size() && word.substr(0, o.form.size()) == o.form &&
                 word[o.form.size()] == '=') {
        option = &o;
        value = word.substr(o.form.size() + 1);
        // Kept apart from the value itself: "--metrics=" has a value, an empty one, and must not
        // take the next word instead.
        has_value = true;
      }
    }
    if (!option) return refused("unknown argument " + quoted_and_escaped(word));
    if (!has_value) {
      if (i + 1 >= argc) return refused(std::string(option->form) + " without its value");
      // The next word is the value whatever it looks like, and the step past it keeps it from
      // being read as a command: "--warn --status" is refused because "--status" is not a whole
      // number.
      value = argv[++i];
    }
    switch (option->option) {
      case Option::kMetrics:
        if (value.empty()) return refused("--metrics with an empty file name");
        arguments.metrics_file = std::string(value);
        break;
      case Option::kWarn:
      case Option::kCrit:
      case Option::kLockWait: {
        // The conditional below picks the field itself to assign to, so the three fields must keep
        // one type. An option given twice keeps its last value.
        std::optional<long> count = count_of(value);
        if (!count)
          return refused(std::string(option->form) + " " + quoted_and_escaped(value) +
                         ", not a whole number");
        (option->option == Option::kWarn   ? arguments.warn_minutes
         : option->option == Option::kCrit ? arguments.crit_minutes
                                           : arguments.lock_wait_seconds) = *count;
        break;
      }
    }
    // Compares with the option before it, which is enough: each pair that passes has the same
    // owner. --warn with --crit is fine, while --warn with --lock-wait is refused whatever the
    // command.
    if (option_for && option_for->second != option->belongs_to)
      return refused(std::string(option_for->first) + " and " + std::string(option->form) +
                     " together");
    option_for = std::make_pair(option->form, option->belongs_to);
    options.push_back(option);
  }
  // From here on the command is final, and the options can be checked against it.
  arguments.command = command.value_or(Command::kRun);
  auto not_taken = std::find_if(options.begin(), options.end(), [&](const OptionWord* o) {
    return !taken_by(*o, arguments.command);
  });
  // Help and version let well-formed options pass, so "--help --warn 5" shows the help, while
  // "--warn 5" alone is refused because it would be a run. The first option that does not fit is
  // the one named.
  if (not_taken != options.end() && arguments.command != Command::kHelp &&
      arguments.command != Command::kVersion)
    return refused(std::string((*not_taken)->form) + " belongs to " +
                   std::string(command_name((*not_taken)->belongs_to)) + ", not to " +
                   std::string(command_name(arguments.command)));
  return arguments;
}

std::string usage_text() {
  return "Usage: jorlu [--metrics FILE] [--lock-wait SECONDS]\n"
         "       jorlu --check [--lock-wait SECONDS]\n"
         "       jorlu --status [--warn MINUTES] [--crit MINUTES]\n"
         "       jorlu --help | --version\n"
         "\n"
         "Processes the file-echo tickets (*.tic) of the inbound directory that jorlu.cfg,\n"
         "in the current directory, names: each announced file is moved into its area's\n"
         "directory, or handled as an orphan.\n"
         "\n"
         "  -h, --help           show this help and exit\n"
         "  -V, --version        show the version and exit\n"
         "      --check          show what a run would do, touching nothing\n"
         "      --status         one monitoring line about the inbound, touching nothing\n"
         "      --warn MINUTES   --status: warn when something waits this long\n"
         "      --crit MINUTES   --status: critical when something waits this long\n"
         "      --metrics FILE   write the run's counts as metrics into FILE at its end\n"
         "      --lock-wait SECONDS\n"
         "                       give up waiting for the inbound's lock after this long\n"
         "\n"
         "Exit status: 0 completed, 1 ended in the trap, 2 failure report,\n"
         "3 went its course but left something undone, 64 refused argument,\n"
         "77 refused run as root. See jorlu(1) and jorlu.cfg(5).\n";
}

std::string version_text() {
  // JORLU_VERSION has to be a string literal macro, since it is joined to its neighbours at
  // compile time.
  return "jorlu " JORLU_VERSION "\n";
}

}  // namespace jorlu
