// The BBS that every input of a fuzz target runs in.
//
// A target is one process that libFuzzer calls once per input. On the first call the
// standard fixture BBS is written into a temporary tree (under TMPDIR, which scripts/fuzz
// points at a tmpfs), drive C: is mapped to it, its main directory becomes the current
// directory and the program's state is set the way start-up leaves it (CONFIG.DAT,
// NETWORKS.DAT, DIRS.DAT and ZENDAR.CFG read by the real readers). Each input then starts
// from that state: the globals are put back, the kit runs on its test backend, the logs are
// removed, and the file under test is written with the input's bytes.
#pragma once

#include "fixture/fixture_bbs.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace fuzz {

class FuzzBbs {
public:
  // The tree of this process, written on first use.
  static FuzzBbs& get();

  const fixture::FixtureBbs& bbs() const { return bbs_; }

  // Back to the state start-up left, before an input: the globals, the kit's test backend,
  // no ORB.LOG, KESTREL.LOG or packet file, and every file a target writes restored.
  void begin_input();
  // begin_input, then the input as the whole content of the file under test.
  void begin_input(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

  // The tree of this process, begun for an input whose bytes are the whole content of the
  // named file of one of its directories (&fixture::FixtureBbs::net_file and the like).
  using FileOf = std::filesystem::path (fixture::FixtureBbs::*)(std::string_view) const;
  static void begin_input(FileOf file_of, std::string_view name,
                          std::span<const std::uint8_t> bytes);

  // Writes the input as the whole content of a file of the tree.
  void put(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);
  void put(const std::filesystem::path& file, std::string_view bytes);

  // Puts the fixture's own content back into a file the input replaced.
  void restore(const std::filesystem::path& file);

private:
  FuzzBbs();

  fixture::FixtureBbs bbs_;
  fixture::ScopedEnvironment environment_;
};

// The bytes of an input.
inline std::span<const std::uint8_t> input(const std::uint8_t* data, std::size_t size) {
  return {data, size};
}

// The input as text.
inline std::string_view input_text(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

} // namespace fuzz
