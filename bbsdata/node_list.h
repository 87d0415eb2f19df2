// The node lists of a network: BBSDATA.NET (one NodeRecord of 68 bytes per node) and
// BBSDATA.IND (the same nodes' numbers alone), both in the network directory orb.netpath.
//
// The network software writes both files; the program only reads them. The count of nodes,
// orb.num_sys_list, is taken afresh for every listing, search and bulk operation, and the
// readers read BBSDATA.NET in file order up to that count.
#pragma once

#include "bbsdata/bbs_records.h"
#include "platform/file_handle.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bbsdata {

// Selects network `index` of bbs_data.net_networks: orb.net_sysnum becomes that network's
// node number. An index out of range (negative, or not below net_num_max) changes nothing.
void set_net_num(int index);

// The index of the first network called "KESTREL" (case ignored), or -1 when there is none.
[[nodiscard]] int kestrel_network_index();

// Selects the KESTREL network with set_net_num and counts its nodes with
// read_bbs_list_index. False (and nothing changed) when no network is called KESTREL.
[[nodiscard]] bool select_kestrel_network();

// Sets orb.num_sys_list for the selected network: 0 when orb.net_sysnum is 0 (nothing is
// opened); else BBSDATA.IND's length / 2 when the index opens, else BBSDATA.NET's length /
// 68, else 0. The count is held to 32767, the most a 16-bit count can say.
void read_bbs_list_index();

// "%sBBSDATA.NET" and "%sBBSDATA.IND" in orb.netpath.
[[nodiscard]] std::string node_list_path();
[[nodiscard]] std::string node_index_path();

// One pass over BBSDATA.NET in file order. It yields at most the orb.num_sys_list records
// counted when it was opened, and stops early at the end of the file or at a partial
// record, so a node list shorter than its count never gives stale or invented records.
// The file is open (read-only, deny-write) for the reader's lifetime; it is read in blocks of
// records.
class NodeListReader {
public:
  // Opens BBSDATA.NET; nullopt when it cannot be opened.
  [[nodiscard]] static std::optional<NodeListReader> open();

  // The next record; false once the count is reached, at the end of the file, at a
  // partial record or on a read error.
  [[nodiscard]] bool next(NodeRecord& record);

private:
  // Records are read this many at a time (a read call each would cost more than the rest
  // of a pass over the node list).
  static constexpr std::size_t kRecordsPerRead = 240;

  NodeListReader(platform::FileHandle handle, int count);
  // Reads the next records into the buffer; false when not one whole record came.
  [[nodiscard]] bool fill();

  platform::FileHandle handle_;
  int remaining_ = 0;
  std::vector<std::uint8_t> buffer_;
  std::size_t next_ = 0;   // offset of the next record in the buffer
  std::size_t filled_ = 0; // bytes in the buffer
};

} // namespace bbsdata

// The program's operations and shared state, at global scope where the layers above call them.
using bbsdata::read_bbs_list_index;
using bbsdata::set_net_num;
