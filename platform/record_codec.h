// Little-endian numbers and fixed text fields inside binary records.
//
// Every on-disk record of the BBS and the network is a fixed layout of little-endian
// numbers and NUL-terminated text fields. Records are decoded and encoded through these
// helpers from byte spans, never by copying a struct from disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

namespace codec {

inline std::uint16_t get_u16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline std::int16_t get_i16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::int16_t>(get_u16(bytes, offset));
}

inline std::uint32_t get_u32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) |
         (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

inline void put_u16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value & 0xFF);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void put_u32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    bytes[offset + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
  }
}

// A text field ends at its first NUL, or at the field's end when it holds none. The view
// lies in `bytes`.
inline std::string_view get_text_view(std::span<const std::uint8_t> bytes, std::size_t offset,
                                      std::size_t size) {
  const std::span<const std::uint8_t> field = bytes.subspan(offset, size);
  const auto* text = reinterpret_cast<const char*>(field.data());
  const void* nul = std::memchr(text, 0, size);
  return {text,
          nul == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(nul) - text)};
}

inline std::string get_text(std::span<const std::uint8_t> bytes, std::size_t offset,
                            std::size_t size) {
  return std::string(get_text_view(bytes, offset, size));
}

// Writes at most size - 1 characters and a NUL, and zero-fills the rest of the field, so
// no stale bytes of an earlier content remain.
inline void put_text(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t size,
                     std::string_view text) {
  std::size_t n = text.size() < size ? text.size() : size - 1;
  for (std::size_t i = 0; i < size; ++i) {
    bytes[offset + i] = i < n ? static_cast<std::uint8_t>(text[i]) : 0;
  }
}

} // namespace codec
