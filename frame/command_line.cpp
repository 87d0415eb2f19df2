#include "frame/command_line.h"

#include "bbsdata/node_list.h"
#include "fdl/fdl_catalogue.h"
#include "fdl/fdl_posting.h"
#include "fdl/fdl_processing.h"
#include "kit/window_kit.h"
#include "outbound/email_composer.h"
#include "outbound/sender_handoff.h"
#include "platform/dos_path.h"
#include "platform/file_failure.h"
#include "platform/process_exit.h"
#include "platform/shared_file_access.h"
#include "platform/shared_handles.h"
#include "platform/text_lines.h"
#include "requests/requests.h"
#include "services/failure_report.h"
#include "services/program_log.h"
#include "services/program_state.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace frame {

namespace {

// Main and minor type of every mail the commands send.
constexpr std::uint16_t kMailMainType = 2;
constexpr std::uint16_t kMailMinorType = 0;

const CommandOperations kProgramOperations{
    .request_file_list = request_file_list,
    .request_pgp_key = request_pgp_key,
    .request_file = request_file,
    .send_file = send_file,
    .send_to_fdl = send_to_fdl,
    .add_fdl = add_fdl,
    .drop_fdl = drop_fdl,
    .process_fdl = process_fdl,
    .email = email,
};

enum class Command {
  file_list,
  pgp_key,
  request_file,
  send_file,
  post_to_fdl,
  add_fdl,
  drop_fdl,
  process_fdl,
  mail,
  mail_all,
};

struct Marker {
  char letter;
  Command command;
};

constexpr Marker kMarkers[] = {
    {'L', Command::file_list}, {'K', Command::pgp_key},     {'R', Command::request_file},
    {'S', Command::send_file}, {'P', Command::post_to_fdl}, {'A', Command::add_fdl},
    {'D', Command::drop_fdl},  {'F', Command::process_fdl}, {'M', Command::mail},
    {'~', Command::mail_all},
};

char upper(char ch) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
}

bool is_switch(char ch) {
  return ch == '/' || ch == '-';
}

// The command an argument starts with. Only its first two characters count, so a slash or
// hyphen further on (a path, a file name) never starts another command.
std::optional<Command> command_of(std::string_view argument) {
  if (argument.size() < 2 || !is_switch(argument[0])) {
    return std::nullopt;
  }
  for (const Marker& marker : kMarkers) {
    if (upper(argument[1]) == marker.letter) {
      return marker.command;
    }
  }
  return std::nullopt;
}

// The command's text: the argument without its marker and without its first blank.
std::string command_text(std::string_view argument) {
  std::string text(argument.substr(2));
  if (const std::size_t blank = text.find(' '); blank != std::string::npos) {
    text.erase(blank, 1);
  }
  return text;
}

// Numbers of the node lists are read as the run-time library's text-to-number conversion
// reads them (leading blanks, a sign, digits; 0 without any), taken as 16 bits.
std::uint16_t decimal_of(std::string_view text) {
  return outbound::node_number_of(text);
}

bool is_blank(char ch) {
  return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

// The number a command names: blanks, an optional sign, at least one digit, and whatever
// follows the digits ignored ("45 Kestrel Hub" is 45). nullopt without a digit or outside
// lowest..highest: such a number was never meant, and taking it in 16 bits would name
// another node or FDL.
std::optional<long> number_in_range(std::string_view text, long lowest, long highest) {
  std::size_t at = 0;
  while (at < text.size() && is_blank(text[at])) {
    ++at;
  }
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  const std::size_t digits = at;
  // Past this bound no digit can bring the value back into the range.
  constexpr long kBeyond = 1'000'000;
  long value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    value = std::min(value * 10 + (text[at] - '0'), kBeyond);
  }
  if (at == digits) {
    return std::nullopt;
  }
  value = negative ? -value : value;
  if (value < lowest || value > highest) {
    return std::nullopt;
  }
  return value;
}

constexpr long kLowestNode = 1;
constexpr long kHighestNode = 65535;

std::optional<std::uint16_t> node_in(std::string_view text) {
  const std::optional<long> node = number_in_range(text, kLowestNode, kHighestNode);
  if (!node) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(*node);
}

// An FDL part left blank is FDL 0 (for /F: every hosted FDL); anything else must be a
// 16-bit signed number.
std::optional<std::int16_t> fdl_in(std::string_view text) {
  if (std::all_of(text.begin(), text.end(), is_blank)) {
    return std::int16_t{0};
  }
  const std::optional<long> fdl = number_in_range(text, std::numeric_limits<std::int16_t>::min(),
                                                  std::numeric_limits<std::int16_t>::max());
  if (!fdl) {
    return std::nullopt;
  }
  return static_cast<std::int16_t>(*fdl);
}

void log_line(const std::string& text) {
  write_log(text.c_str());
}

// A command whose node or FDL part names none: said on the console and in ORB.LOG, and the
// command does nothing.
void report_bad_number(std::string_view argument, bool node) {
  const std::string text = "!! Error!  Bad " + std::string(node ? "Node" : "FDL") + " Number in " +
                           std::string(argument) + (node ? " (1 to 65535)" : " (-32768 to 32767)") +
                           "!  Nothing Sent.";
  services::note_failure();
  cputs_error((text + "\r\n").c_str());
  log_line(text + "\n");
}

struct Parts {
  std::string_view before; // everything before the first separator
  std::string_view after;  // everything after it; empty when there is none
};

Parts split_at(std::string_view text, char separator) {
  const std::size_t at = text.find(separator);
  if (at == std::string_view::npos) {
    return {text, {}};
  }
  return {text.substr(0, at), text.substr(at + 1)};
}

// The node part of /S and /M: "&<list>" names a node list file, anything else a node.
// False, with nothing set, when it is neither.
bool take_destination(std::string_view node_part) {
  if (!node_part.empty() && node_part[0] == '&') {
    orb.node_list = std::string(node_part.substr(1));
    orb.destination_node = services::kNodeListSend;
    return true;
  }
  const std::optional<std::uint16_t> node = node_in(node_part);
  if (!node) {
    return false;
  }
  orb.destination_node = *node;
  return true;
}

// Stores the number a node or FDL part gave; false after the report when it gave none.
template <typename Number>
bool take_number(const std::optional<Number>& number, Number& target, std::string_view argument,
                 bool node) {
  if (!number) {
    report_bad_number(argument, node);
    return false;
  }
  target = *number;
  return true;
}

// Sets destination_node from a node part; false after the report when it names no node.
bool take_node(std::string_view node_part, std::string_view argument) {
  return take_number(node_in(node_part), orb.destination_node, argument, true);
}

// Sets thisfdl from an FDL part; false after the report when it names no FDL.
bool take_fdl(std::string_view fdl_part, std::string_view argument) {
  return take_number(fdl_in(fdl_part), orb.thisfdl, argument, false);
}

using PartTaker = bool (*)(std::string_view part, std::string_view argument);

// Runs the operation once the part has given its node or FDL; a bad part is reported by
// `take` and runs nothing.
void run_taken(PartTaker take, std::string_view part, std::string_view argument,
               void (*operation)()) {
  if (take(part, argument)) {
    operation();
  }
}

// As run_taken for a command on a file: the part before the separator becomes cmd_file
// once the part after it is taken.
void run_taken_on_file(PartTaker take, const Parts& parts, std::string_view argument,
                       void (*operation)()) {
  if (take(parts.after, argument)) {
    orb.cmd_file = platform::fold_dos_name(parts.before);
    operation();
  }
}

// Whether the file to be mailed is there. A wildcard is no file name: exist would accept
// any match, and the mail would then fail for a file of that very name.
bool mail_file_exists(const std::string& path) {
  return path.find_first_of("*?") == std::string::npos && exist(path.c_str()) != 0;
}

void report_missing_mail_file(const std::string& path) {
  const kit::ErrorLines error;
  cputs("\r\n");
  if (orb.quiet == 0) {
    stdoutch(7);
  }
  const std::string message = "!! Error!  File " + path + " Does Not Exist!";
  platform::note_missing_file(path);
  services::note_failure();
  cputs(services::with_reason(message + "\r\n\n\n").c_str());
  services::log_file_failure(message.substr(3));
}

// Reads a text stream line by line, without the line ends.
bool read_line(std::FILE* stream, std::string& line) {
  if (!platform::read_text_line(stream, line)) {
    return false;
  }
  if (line.back() == '\n') {
    line.pop_back();
  }
  return true;
}

// Mails the file to every node of the node list file. A line that names no node (empty,
// not a number, or 0) is passed over, as the list send of /S does: node 0 is nobody.
void mail_node_list(const std::string& path, const CommandOperations& operations) {
  const std::string list_path = orb.netpath + orb.node_list;
  std::vector<std::uint16_t> nodes;
  {
    // The list is let go before the mails are written.
    const platform::OpenedStream list = platform::open_stream(list_path.c_str(), "r");
    if (!list.ok()) {
      const std::string message = "Error reading " + list_path + ".  Aborting.";
      services::note_failure();
      services::log_file_failure(list.failure, message);
      cputs_error(services::with_reason(list.failure, message + "\r\n").c_str());
      return;
    }
    std::string line;
    while (read_line(list.get(), line)) {
      if (const std::uint16_t node = decimal_of(line); node != 0) {
        nodes.push_back(node);
      }
    }
  }
  if (nodes.empty()) {
    services::tell_failure("No Node In " + list_path + "!");
  }
  for (const std::uint16_t node : nodes) {
    operations.email(node, path.c_str(), kMailMainType, kMailMinorType);
  }
}

void mail(std::string_view text, std::string_view argument, const CommandOperations& operations) {
  const Parts parts = split_at(text, '@');
  const std::string path = platform::fold_dos_name(parts.before);
  if (!take_destination(parts.after)) {
    report_bad_number(argument, true);
    return;
  }
  if (!mail_file_exists(path)) {
    report_missing_mail_file(path);
    return;
  }
  if (orb.destination_node == services::kNodeListSend) {
    mail_node_list(path, operations);
  } else {
    operations.email(orb.destination_node, path.c_str(), kMailMainType, kMailMinorType);
  }
}

// Mails the file to every node of BBSDATA.NET, this system's own node among them.
void mail_all(const std::string& path, const CommandOperations& operations) {
  if (!mail_file_exists(path)) {
    report_missing_mail_file(path);
    return;
  }
  const int index = bbsdata::kestrel_network_index();
  log_line("\xFE num=" + std::to_string(index) + "\n");
  if (index < 0) {
    return;
  }
  set_net_num(index);
  read_bbs_list_index();
  log_line("num_sys_list=" + std::to_string(orb.num_sys_list) + "\n");
  std::optional<bbsdata::NodeListReader> nodes = bbsdata::NodeListReader::open();
  if (!nodes) {
    cputs_error("Error 1301!\r\n");
    platform::end_process(1, platform::ExitKind::abrupt);
  }
  bbsdata::NodeRecord node;
  while (nodes->next(node)) {
    orb.destination_node = node.node;
    log_line("\xFE Sending to " + std::to_string(node.node) + "!\n");
    operations.email(node.node, path.c_str(), kMailMainType, kMailMinorType);
  }
}

// The commands whose whole text names a node or an FDL, and the operation each then runs.
struct TakenCommand {
  Command command;
  PartTaker take;
  void (*CommandOperations::*operation)();
};

constexpr TakenCommand kTakenCommands[] = {
    {Command::file_list, take_node, &CommandOperations::request_file_list},
    {Command::pgp_key, take_node, &CommandOperations::request_pgp_key},
    {Command::add_fdl, take_fdl, &CommandOperations::add_fdl},
    {Command::drop_fdl, take_fdl, &CommandOperations::drop_fdl},
    {Command::process_fdl, take_fdl, &CommandOperations::process_fdl},
};

void run_command(Command command, const std::string& text, std::string_view argument,
                 const CommandOperations& operations) {
  for (const TakenCommand& taken : kTakenCommands) {
    if (taken.command == command) {
      run_taken(taken.take, text, argument, operations.*taken.operation);
      return;
    }
  }
  switch (command) {
  case Command::request_file:
    run_taken_on_file(take_node, split_at(text, '@'), argument, operations.request_file);
    break;
  case Command::send_file: {
    const Parts parts = split_at(text, '@');
    if (!take_destination(parts.after)) {
      report_bad_number(argument, true);
      break;
    }
    orb.cmd_file = platform::fold_dos_name(parts.before);
    orb.targsys = orb.destination_node;
    orb.targuser = services::kSysop;
    operations.send_file(orb.cmd_file.c_str());
    break;
  }
  case Command::post_to_fdl: {
    Parts parts = split_at(text, '#');
    if (!parts.after.empty() && parts.after[0] == '#') {
      parts.after.remove_prefix(1);
    }
    run_taken_on_file(take_fdl, parts, argument, operations.send_to_fdl);
    break;
  }
  case Command::mail:
    mail(text, argument, operations);
    break;
  case Command::mail_all:
    mail_all(text, operations);
    break;
  case Command::file_list:
  case Command::pgp_key:
  case Command::add_fdl:
  case Command::drop_fdl:
  case Command::process_fdl:
    break; // run from kTakenCommands above
  }
}

} // namespace

const CommandOperations& program_operations() {
  return kProgramOperations;
}

bool is_command_argument(std::string_view argument) {
  return command_of(argument).has_value();
}

bool is_quiet_argument(std::string_view argument) {
  return argument.size() == 2 && is_switch(argument[0]) && upper(argument[1]) == 'Q';
}

std::vector<HelpText> help_screen_texts() {
  return {
      {11,
       std::string("    ") + services::kProgramName + " Version " + services::kVersion + "\r\n"},
      {10, "    by KESTREL Utility Software\r\n"},
      {14, "    Written for the sysops of the KESTREL network\r\n\r\n"},
      {15, "    ORB can also be run from the command line to perform some\n\r"
           "    functions.  Commands can be stacked to do multiple commands in 1\n\r"
           "    pass.  The commands are:\n\r\r\n"
           "    /L<node>                -       Request a file list from NODE\n\r"
           "    /K<node>                -       Request a public key from NODE\n\r"
           "    /R<filename>@<node>     -       Request FILENAME from NODE\n\r"
           "    /S<filepath>@<node>     -       Send FILEPATH to NODE\n\r"
           "    /A<fdl>                 -       Request add to FDL\n\r"
           "    /D<fdl>                 -       Request drop from FDL\n\r"
           "    /P<filepath>#<fdl>      -       Post FILEPATH on FDL\n\r"
           "    /F<fdl>                 -       Process FDL.  Leave <fdl> blank\n\r"
           "                                    to process all fdl's.\n\r"
           "    /M<filepath>@<node>     -       Send FILEPATH as E-mail to NODE\r\n"
           "    /Q                      -       Suppress Program Sounds\r\n"
           "\r\n"
           "    Notice - do not use the <> in the command.  Commands are\n\r"
           "    case-insensitive.\n\r\r\n"},
      // What a script or cron reads from the run, after the commands' own texts; one line,
      // so the screen still holds the whole help.
      {7, "    Exit status: 0 every command did its work, 3 one failed, 1 ORB stopped.\r\n"},
  };
}

void help_screen() {
  clrscrn();
  for (const HelpText& piece : help_screen_texts()) {
    textcolor(piece.colour);
    cputs(piece.text.c_str());
  }
}

void command_loop(int argc, char* argv[]) {
  command_loop(argc, argv, program_operations());
}

void command_loop(int argc, char* argv[], const CommandOperations& operations) {
  for (int index = 1; index < argc; ++index) {
    const std::string_view argument(argv[index]);
    if (is_quiet_argument(argument)) {
      orb.quiet = 1;
    }
    const std::optional<Command> command = command_of(argument);
    if (!command) {
      continue;
    }
    log_line("\xFE Command : " + std::string(argument) + "\n");
    orb.command_line = *command == Command::mail_all ? 3 : 1;
    run_command(*command, command_text(argument), argument, operations);
  }
}

} // namespace frame
