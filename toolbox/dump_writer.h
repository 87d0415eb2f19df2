// The document a decoded file becomes, written as it is decoded: objects of named members,
// lists, numbers, times and texts, either as indented plain lines or as one JSON document
// on one line. Nothing of the document is kept: each value goes into an output buffer that
// is written out whenever it fills, so a file of any size is dumped in the same memory.
//
// Texts hold the bytes of the file (code page 437). Plain lines show a text between double
// quotes as it is (a DOS path keeps its single backslashes), bytes 0x80-0xFF as their
// glyphs and control bytes as \xNN; JSON gives bytes 0x80-0xFF as their glyphs too and
// every control byte as the code point of its value (\u0003 for byte 3), so a program
// reading the JSON gets the bytes back. A long text can be given in pieces.
//
// Times (seconds since 1970) are shown in plain lines in local time with the zone's offset
// ("2027-01-01 19:30:29 +0100"), in JSON in UTC as RFC 3339 ("2027-01-01T18:30:29Z").
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace toolbox {

class DumpWriter {
public:
  enum class Form { plain, json };
  // What the items of a list are; given when the list begins.
  enum class Items { numbers, texts, objects };

  // Writes to the file descriptor, or (fd -1) keeps everything in text().
  DumpWriter(Form form, int fd);

  [[nodiscard]] Form form() const { return form_; }

  // A document is an object at the top; plain lines have no braces.
  void begin_document();
  void end_document();

  // Members of the current object.
  void number(std::string_view name, std::int64_t value);
  void boolean(std::string_view name, bool value);
  void text(std::string_view name, std::string_view bytes);
  void time(std::string_view name, std::uint32_t seconds);
  void begin_object(std::string_view name);
  void end_object();
  void begin_list(std::string_view name, Items items);
  void end_list();

  // Items of the current list.
  void item_number(std::int64_t value);
  void begin_item(); // an object
  void end_item();

  // A text in pieces: a member of the current object (named) or an item of a list of texts.
  void begin_text(std::string_view name = {});
  void text_piece(std::span<const std::uint8_t> bytes);
  void end_text();

  // Bytes written as they are, outside the document (the problem lines after a plain one).
  void raw(std::string_view bytes);

  // Writes out what the buffer holds; false once a write has failed.
  [[nodiscard]] bool flush();
  [[nodiscard]] bool ok() const { return ok_; }
  // Everything written, when there is no file descriptor.
  [[nodiscard]] const std::string& text() const { return out_; }

private:
  struct Frame {
    bool list = false;
    Items items = Items::objects;
    std::size_t count = 0;
    std::string name; // plain lines: the list's name, for "name[i]:"
    int indent = 0;   // plain lines: the indent of the members or of the list's name
  };

  void member_name(std::string_view name);
  void begin_member(std::string_view name);
  void end_member();
  void item_start();
  void pad(int indent);
  void put_number(std::int64_t value);
  void put_time(std::uint32_t seconds);
  [[nodiscard]] long local_offset(std::uint32_t seconds);
  void maybe_flush();

  Form form_;
  int fd_;
  bool ok_ = true;
  bool first_record_out_ = false;
  std::string out_;
  std::vector<Frame> stack_;
  // The offset from UTC of one quarter of an hour, for local times.
  std::int64_t offset_quarter_ = -1;
  bool offset_uniform_ = false;
  long offset_ = 0;
};

} // namespace toolbox
