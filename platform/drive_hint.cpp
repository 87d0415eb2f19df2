/*
 * Builds messages that tell which ORB_DRIVE_ variable to set, and to what, when a DOS path leads
 * nowhere. The hint splits the path into a drive and components, then climbs from the anchor
 * directory towards "/" until a directory holds those components without regard to case. That
 * directory is the value it proposes, unless it is the drive's root already. The other functions
 * read the environment, one variable per drive, and sort set values by whether they begin with a
 * slash.
 */
#include "platform/drive_hint.h"

#include "platform/dos_path.h"
#include "platform/environment_lookup.h"

#include <cstdlib>
#include <dirent.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

std::string variable_of(int drive) {
  return std::string("ORB_DRIVE_") + static_cast<char>('A' + drive);
}

std::string letter_of(int drive) {
  return std::string(1, static_cast<char>('A' + drive)) + ":";
}

bool exists(const std::string& host) {
  struct stat info {};
  // A failed stat of any kind counts as absent, so a link whose target is gone does not exist
  // here.
  return ::stat(host.c_str(), &info) == 0;
}

// The entry of `directory` named `name` without regard to case, the exact spelling first.
std::optional<std::string> entry_named(const std::string& directory, const std::string& name) {
  // The root already ends in a slash, so adding another would give "//name".
  const std::string exact = directory == "/" ? "/" + name : directory + "/" + name;
  if (exists(exact)) {
    return exact;
  }
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) {
    return std::nullopt;
  }
  std::optional<std::string> found;
  while (const dirent* entry = ::readdir(listing)) {
    // When several entries differ from the name in case alone, the first that readdir returns is
    // taken.
    if (equal_ignoring_case(entry->d_name, name)) {
      std::string path = directory == "/" ? std::string() : directory;
      path += '/';
      path += entry->d_name;
      found = std::move(path);
      break;
    }
  }
  ::closedir(listing);
  return found;
}

// Whether the components lie, without regard to case, below the host directory.
bool holds(const std::string& directory, const std::vector<std::string>& components) {
  std::string at = directory;
  for (const std::string& component : components) {
    const auto next = entry_named(at, component);
    if (!next) {
      return false;
    }
    // Each step goes on from the spelling found on the host, so "DATA" may lead into "data" and
    // the next component is looked up there.
    at = *next;
  }
  return true;
}

std::string parent_of(const std::string& directory) {
  const std::size_t slash = directory.find_last_of('/');
  // "/srv/bbs" gives "/srv", and "/srv" gives "/", as does "/" itself.
  return slash == 0 || slash == std::string::npos ? "/" : directory.substr(0, slash);
}

} // namespace

std::vector<BadDriveVariable> bad_drive_variables() {
  std::vector<BadDriveVariable> bad;
  for (int drive = 0; drive < kDriveCount; ++drive) {
    const std::string name = variable_of(drive);
    const auto value = env_value(name.c_str());
    // An unset variable is not bad; it just leaves its drive alone.
    if (value && (value->empty() || value->front() != '/')) {
      bad.push_back({name, *value});
    }
  }
  return bad;
}

std::string bad_drive_variable_text(const BadDriveVariable& variable) {
  const std::string what = variable.value.empty()
                               ? variable.name + " is empty"
                               : variable.name + "=" + variable.value + " is not an absolute path";
  return "orb: " + what + ": give it the host directory that is the drive's root (" +
         variable.name + "=/srv/bbs), or unset it";
}

bool any_drive_variable() {
  for (int drive = 0; drive < kDriveCount; ++drive) {
    const auto value = env_value(variable_of(drive).c_str());
    if (value && !value->empty() && value->front() == '/') {
      return true;
    }
  }
  return false;
}

std::string drive_hint(std::string_view dos_path, std::string_view anchor) {
  int drive = -1;
  std::string_view rest = dos_path;
  if (rest.size() >= 2 && rest[1] == ':' && fold_dos_char(rest[0]) >= 'A' &&
      fold_dos_char(rest[0]) <= 'Z') {
    // Drives are numbered from 0, so "c:" and "C:" both give 2.
    drive = fold_dos_char(rest[0]) - 'A';
    rest.remove_prefix(2);
  } else {
    drive = current_drive();
  }
  // A path relative to the current directory does not depend on the drive's root.
  if (drive < 0 || rest.empty() || (rest.front() != '\\' && rest.front() != '/')) {
    return "";
  }
  std::vector<std::string> components;
  std::string name;
  // The extra round at rest.size() stores the last name, which no separator follows.
  // "\BBS\.\DATA\..\MAIN.DAT" gives BBS and MAIN.DAT; a ".." with nothing before it stays at the
  // root.
  for (std::size_t at = 0; at <= rest.size(); ++at) {
    if (at == rest.size() || rest[at] == '\\' || rest[at] == '/') {
      if (name == "..") {
        if (!components.empty()) {
          components.pop_back();
        }
      } else if (!name.empty() && name != ".") {
        components.push_back(name);
      }
      name.clear();
    } else {
      name += rest[at];
    }
  }

  const DriveMap& map = drive_map();
  const std::string& root = map.root(drive);
  std::string directory;
  // The climb cuts the path at its slashes, so it needs an absolute path without links or "..". If
  // realpath fails, directory stays empty and the climb is skipped. The buffer realpath allocates
  // is freed here.
  if (char* real = ::realpath(std::string(anchor).c_str(), nullptr)) {
    directory = real;
    std::free(real);
  }
  std::string holder;
  // The directory nearest the anchor wins: for \DATA\USER.DAT and the anchor /srv/bbs/node1, node1
  // is tried first, then /srv/bbs. The drive's present root is passed over, since proposing it
  // would change nothing.
  while (!directory.empty()) {
    if (directory != root && holds(directory, components)) {
      holder = directory;
      break;
    }
    // The parent of "/" is "/", so without this stop the climb would not end.
    if (directory == "/") {
      break;
    }
    directory = parent_of(directory);
  }

  const std::string variable = variable_of(drive);
  const std::string letter = letter_of(drive);
  // With no likely value, a mapped drive gets no hint, while an unmapped one is still worth
  // naming.
  if (holder.empty()) {
    return map.mapped(drive) ? ""
                             : letter + " is not mapped: set " + variable +
                                   " to the directory that was drive " + letter + "'s root";
  }
  std::string why;
  if (!map.mapped(drive)) {
    why = letter + " is not mapped";
  } else if (!any_drive_variable()) {
    why = "no ORB_DRIVE_ variable is set, so " + letter + " is /";
  } else {
    why = letter + " is " + root;
  }
  return why + ", but " + holder + " holds " + std::string(dos_path) + ": set " + variable + "=" +
         holder;
}

std::string drive_hint(std::string_view dos_path) {
  char cwd[4096];
  // If getcwd fails, as it does for a path too long for the buffer, there is no anchor and so no
  // hint.
  return ::getcwd(cwd, sizeof cwd) != nullptr ? drive_hint(dos_path, cwd) : "";
}

} // namespace platform
