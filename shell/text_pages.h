// Pages of a text file as the viewer shows them.
//
// The viewer reads a text file as DOS text mode gives it: CR LF is one line feed, a lone LF
// ends a line as well, a lone CR is an ordinary character and a Ctrl-Z ends the text. One
// read takes the rest of a line with its line end, or the next 78 characters of a longer
// line (a line read into a 79-byte buffer), so a line of 200 characters takes three reads
// (78 + 78 + 44) and a line of exactly 78 characters two (the second holds only the line
// end). A page is 20 reads; page 1 begins at offset 0 and each later page at the offset
// that follows the 20th read of the page before, so a text of exactly 20 lines has a second,
// empty page.
//
// The index pass finds every page start in one sweep over large blocks: it counts the
// reads per line instead of making them, 64 bytes at a time, so it runs near the speed of a
// count of line feeds. A page is then read with one seek and one read of at most kPageBytes
// bytes. Offsets are 64-bit, so files beyond 4 GiB page to their end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace shell {

inline constexpr int kReadsPerPage = 20;
inline constexpr int kReadLength = 78;

// The most bytes a page can take in the file: each read takes at most 79 (77 characters and
// CR LF), and one byte more tells whether a CR at the end is the first half of a CR LF.
inline constexpr std::size_t kPageBytes = kReadsPerPage * (kReadLength + 1) + 1;

// The file offsets at which the pages begin, kept compact: no page takes more than
// kPageBytes - 1 bytes of the file, so a start is kept as its distance from the start before
// (16 bits), and the full offset of every 256th page lets any start be found with a few
// additions. A received list of gigabytes of empty lines thus costs about two bytes a page.
class PageTable {
public:
  // Page 1, at offset 0.
  PageTable();

  // Adds the start of the next page, at most kPageBytes - 1 bytes after the last. False,
  // with the table as it was, when no memory is left for it.
  [[nodiscard]] bool add(std::int64_t start);

  [[nodiscard]] std::size_t size() const { return distances_.size(); }
  [[nodiscard]] std::int64_t start(std::size_t page) const;

private:
  static constexpr std::size_t kAnchorEvery = 256;
  std::vector<std::int64_t> anchors_;    // the start of pages 0, 256, 512, ...
  std::vector<std::uint16_t> distances_; // each start minus the one before (0 for page 0)
  std::int64_t last_ = 0;
};

// Finds the page starts of a text given block by block, in file order.
class PageIndexer {
public:
  // Takes the next block of bytes. Gives false once a Ctrl-Z has ended the text (the rest of
  // that block and every later block are ignored).
  [[nodiscard]] bool feed(std::span<const unsigned char> block);

  // Ends the text at the end of the last block fed and gives the page starts (at least one,
  // the 0 of the first page).
  [[nodiscard]] PageTable finish();

private:
  // What feed does, built for more than one kind of processor.
  [[nodiscard]] bool take_block(std::span<const unsigned char> block);
  // Counts the reads of a line of `characters` characters beginning at `start`; with
  // `line_end` its line end (of `end_bytes` bytes, LF or CR LF) follows.
  void add_line(std::int64_t start, std::int64_t characters, bool line_end, std::int64_t end_bytes);
  // Ends the line under way at the line feed at index `lf` of the block `data` being fed.
  void end_line_at(const unsigned char* data, std::size_t lf);

  PageTable starts_;
  std::int64_t reads_ = 0;                      // reads counted so far
  std::int64_t next_page_read_ = kReadsPerPage; // the read after which the next page begins
  std::int64_t offset_ = 0;                     // file offset of the next block
  std::int64_t line_start_ = 0;                 // file offset of the line under way
  bool last_was_cr_ = false;                    // the byte before the next block is a CR
  bool ended_ = false;                          // a Ctrl-Z ended the text
  bool table_full_ = false;                     // no memory was left for more page starts
  std::int64_t text_end_ = -1;                  // offset of that Ctrl-Z
};

// Reads the whole file of a handle (opened in binary mode) from offset 0 and gives its page
// starts. A read error ends the text where it happened.
[[nodiscard]] PageTable index_text_pages(int handle);

// The reads of one page: the characters of each read, its line end (a single LF) included
// when the read reached it. Up to kReadsPerPage reads; fewer when the text ends on the page.
[[nodiscard]] std::vector<std::string> page_reads(std::span<const unsigned char> bytes);

// Seeks the handle to a page start and gives the reads of that page (none when the seek or
// the read fails).
[[nodiscard]] std::vector<std::string> read_text_page(int handle, std::int64_t page_start);

} // namespace shell
