#include "outbound/email_composer.h"

#include "bbsdata/bbs_config.h"
#include "kit/window_kit.h"
#include "outbound/packet_records.h"
#include "outbound/packet_writer.h"
#include "platform/dos_file_ops.h"
#include "platform/process_exit.h"
#include "platform/shared_handles.h"
#include "platform/system_clock.h"
#include "services/calendar.h"
#include "services/failure_report.h"
#include "services/program_log.h"
#include "services/program_state.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace outbound {

namespace {

// A WWIV colour code: byte 3 followed by the colour digit.
std::string colour(char digit) {
  // The digit is added at run time. In a literal it would join the hex escape: \x037 is the one
  // character 0x37, not byte 3 and a 7.
  return std::string("\x03") + digit;
}

std::string mail_title() {
  if (orb.command_line != 0) {
    return colour('7') + "[" + colour('1') + services::kProgramName + " " + colour('2') + "v." +
           colour('1') + services::kVersion + " " + colour('2') + "E-Mail!" + colour('7') + "]";
  }
  return colour('6') + "New FDL To Be Added To SUBS.FDL!";
}

std::string sender_line() {
  std::array<char, 160> text{};
  if (orb.command_line != 0) {
    std::snprintf(text.data(), text.size(), "%s #1@%u", bbsdata::sysop_name().c_str(),
                  static_cast<unsigned>(orb.thisnode));
  } else {
    std::snprintf(text.data(), text.size(), "%s v. %s", services::kProgramName, services::kVersion);
  }
  return std::string(text.data()) + "\r\n";
}

// The run-time library's text form of a time ("Tue Feb 18 14:05:09 1997"), ended by a CR
// where that form has its line feed.
std::string date_line(std::time_t when) {
  static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::tm t = platform::local_time(when);
  std::array<char, 64> text{};
  // The result has 25 bytes, 24 of text and the CR. %3d supplies the blank before the day, so the
  // 3rd of February has two blanks after Feb. The names come from fixed tables and stay English in
  // every locale.
  std::snprintf(text.data(), text.size(), "%.3s %.3s%3d %.2d:%.2d:%.2d %d\r",
                kDays[static_cast<std::size_t>(t.tm_wday % 7)],
                kMonths[static_cast<std::size_t>(t.tm_mon % 12)], t.tm_mday, t.tm_hour, t.tm_min,
                t.tm_sec, t.tm_year + 1900);
  return text.data();
}

std::string separator() {
  // 82 bytes: 2 of colour code, 77 dashes and 3 of line ends.
  return colour('6') + std::string(77, '-') + "\r\n\n";
}

// The footer line, indented by 44 minus half its length (21 blanks for the 47 bytes).
std::string footer() {
  const std::string ornament_left = "\xAE\xC4\xC4==\xF0\xF0[ ";
  const std::string ornament_right = "]\xF0\xF0==\xC4\xC4\xAF";
  const std::string text = colour('7') + ornament_left + colour('2') + "Sent via " +
                           services::kProgramName + " v " + services::kVersion + " " + colour('7') +
                           ornament_right + colour('0');
  const std::size_t indent = 44 - text.size() / 2;
  return std::string(indent, ' ') + text + "\r\n\n";
}

void append(std::vector<std::uint8_t>& bytes, std::string_view text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
}

// The ending of a failed mail: the cursor back, the sending window closed, and the process
// ended with exit code 1 (the exit hook writes the end line).
[[noreturn]] void end_mail(bool window_open) {
  showcur();
  if (window_open) {
    wclose();
  }
  platform::end_process(1);
}

// The run-time's error report of a packet file that could not be written: the text, a
// colon and the system's reason on the error output, after the terminal has been put back
// so that it stays readable once the program has ended.
[[noreturn]] void end_with_error_report(const char* text, int error, bool window_open) {
  showcur();
  if (window_open) {
    wclose();
  }
  kit::restore_terminal();
  std::fprintf(stderr, "%s: %s\n", text, std::strerror(error));
  std::fflush(stderr);
  platform::end_process(1);
}

// The mail's text, read whole (alloc_mem); a mail that cannot be opened ends the run after
// "Can't find <path>!!" (or "Can't open", when it is there), with the reason in line mode.
std::unique_ptr<char[]> read_mail(const std::string& mail_path, bool window_open, long& length) {
  const platform::OpenedFile mail =
      platform::open_file(mail_path.c_str(), kOpenReadOnly | kOpenBinary);
  if (!mail.ok()) {
    // A mail that is there but cannot be opened is not "not found": the reason is told.
    const char* what = mail.failure.error == ENOENT ? "Can't find" : "Can't open";
    cputs_error(
        (services::with_reason(mail.failure, std::string(what) + " " + mail_path + "!!") + "\r\n")
            .c_str());
    services::log_file_failure(mail.failure, std::string(what) + " " + mail_path + "!!");
    delay_ms(1500);
    end_mail(window_open);
  }
  return alloc_mem(mail.get(), length);
}

} // namespace

std::string email_packet_path() {
  return orb.netpath + "P-ORB-1.NET";
}

std::unique_ptr<char[]> alloc_mem(int handle, long& length) {
  length = platform::file_length(handle);
  if (length > kMaxMailBytes) {
    wperror("Mail File Exceeds 30k!");
    write_log("!! Mail File Exceeds 30k!  Nothing mailed.\n");
    platform::end_process(1);
  }
  std::unique_ptr<char[]> text = length < 0 ? nullptr : malloca(static_cast<std::int32_t>(length));
  if (!text) {
    platform::end_process(1);
  }
  long have = 0;
  while (have < length) {
    const int got = sh_read(handle, text.get() + have, static_cast<unsigned>(length - have));
    if (got <= 0) {
      text.reset();
      platform::end_process(1);
    }
    have += got;
  }
  return text;
}

void email(std::uint16_t node, const char* path, std::uint16_t main_type,
           std::uint16_t minor_type) {
  const std::string mail_path = path != nullptr ? path : "";
  const std::string title = mail_title();
  const std::string rule = separator();
  const std::string closing = footer();

  const bool window_open = orb.command_line == 1;
  if (window_open) {
    wopen(5, 5, 7, 75, kit::kBoxDouble, 0x4E, 0x4F);
    std::array<char, 160> text{};
    std::snprintf(text.data(), text.size(), "Sending %s as Email to 1@%-u", mail_path.c_str(),
                  static_cast<unsigned>(node));
    wcenters(0, 0x4E, text.data());
    if (orb.quiet == 0) {
      ring_bell();
    }
  }

  long length = 0;
  std::unique_ptr<char[]> text = read_mail(mail_path, window_open, length);

  const std::string from = sender_line();
  const std::time_t created = platform::seconds_since_1970();
  const std::string date = date_line(created);

  PacketHeader header;
  header.to_node = node;
  header.to_user = services::kSysop;
  header.from_node = orb.thisnode;
  header.from_user = services::kSysop;
  header.main_type = main_type;
  header.minor_type = minor_type;
  header.list_length = 0;
  header.created = static_cast<std::uint32_t>(created);
  header.payload_length =
      static_cast<std::uint32_t>(title.size() + 1 + from.size() + date.size() +
                                 static_cast<std::size_t>(length) + rule.size() + closing.size());
  header.handler = static_cast<std::uint16_t>(HandlerCode::email);

  std::vector<std::uint8_t> packet;
  packet.reserve(PacketHeader::kSize + header.payload_length);
  const auto head = header.encode();
  packet.insert(packet.end(), head.begin(), head.end());
  append(packet, title);
  packet.push_back(0);
  append(packet, from);
  append(packet, date);
  append(packet, std::string_view(text.get(), static_cast<std::size_t>(length)));
  append(packet, rule);
  append(packet, closing);
  text.reset();

  errno = 0;
  if (!append_packet(email_packet_path().c_str(), packet)) {
    end_with_error_report("Could not open P-ORB-1.NET file for append or write!", errno,
                          window_open);
  }

  if (orb.command_line != 0) {
    waitkeyt(20);
    if (window_open) {
      wclose();
    }
  }
}

} // namespace outbound
