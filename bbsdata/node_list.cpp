/*
 * Selects a network, counts its nodes from file lengths and reads its node list in blocks. The
 * steps share state in orb and depend on their order: set_net_num sets the node number that
 * read_bbs_list_index tests, and that count then bounds a NodeListReader. The reader copies the
 * count when it opens, so a later recount does not affect a pass under way.
 */
#include "bbsdata/node_list.h"

#include "bbsdata/bbs_config.h"
#include "platform/dos_file_ops.h"
#include "platform/dos_path.h"
#include "platform/shared_file_access.h"
#include "platform/shared_handles.h"
#include "services/program_state.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace bbsdata {

namespace {

// Applied before the count is narrowed to 16 bits: 40000 would otherwise turn into -25536.
constexpr long kMaxNodeCount = 32767;

// The number of whole records of `size` bytes in the file, or -1 when it does not open.
long count_records(const std::string& path, long size) {
  const platform::OpenedFile file = platform::open_file(path.c_str(), kOpenReadOnly | kOpenBinary);
  if (!file.ok()) {
    return -1;
  }
  // A file that opens but gives no length counts as 0, not -1, so the caller does not go on to
  // another file.
  const long length = platform::file_length(file.get());
  return length < 0 ? 0 : std::min(length / size, kMaxNodeCount);
}

} // namespace

void set_net_num(int index) {
  // Both the announced count and the vector's real size bound the index. The test for a negative
  // comes first, as the cast would turn -1 into a huge number.
  if (index < 0 || index >= bbs_data.net_num_max ||
      static_cast<std::size_t>(index) >= bbs_data.net_networks.size()) {
    return;
  }
  orb.net_sysnum = bbs_data.net_networks[static_cast<std::size_t>(index)].node;
}

int kestrel_network_index() {
  // The same two bounds as in set_net_num, so an index found here is one it accepts.
  const std::size_t count =
      std::min<std::size_t>(bbs_data.net_num_max, bbs_data.net_networks.size());
  for (std::size_t i = 0; i < count; ++i) {
    if (platform::equal_ignoring_case(bbs_data.net_networks[i].name, services::kNetworkName)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool select_kestrel_network() {
  const int index = kestrel_network_index();
  if (index < 0) {
    return false;
  }
  set_net_num(index);
  read_bbs_list_index();
  return true;
}

std::string node_list_path() {
  return orb.netpath + "BBSDATA.NET";
}

std::string node_index_path() {
  return orb.netpath + "BBSDATA.IND";
}

void read_bbs_list_index() {
  orb.num_sys_list = 0;
  if (orb.net_sysnum == 0) {
    return;
  }
  long count = count_records(node_index_path(), static_cast<long>(NodeIndexRecord::kSize));
  // An empty index gives 0 and is final; just -1, an index that did not open, leads to the list.
  if (count < 0) {
    count = count_records(node_list_path(), static_cast<long>(NodeRecord::kSize));
  }
  orb.num_sys_list = static_cast<std::int16_t>(std::max(count, 0L));
}

std::optional<NodeListReader> NodeListReader::open() {
  platform::OpenedFile file =
      platform::open_file(node_list_path().c_str(), kOpenReadOnly | kOpenBinary);
  if (!file.ok()) {
    return std::nullopt;
  }
  // A negative count becomes 0 here, because the constructor casts it to an unsigned size.
  return NodeListReader(std::move(file.handle), std::max<int>(orb.num_sys_list, 0));
}

// The buffer is no larger than the pass needs: 2 records take 136 bytes, 240 or more take 16320.
// As remaining_ never grows, what fill asks for fits.
NodeListReader::NodeListReader(platform::FileHandle handle, int count)
    : handle_(std::move(handle)), remaining_(count),
      buffer_(std::min<std::size_t>(static_cast<std::size_t>(count), kRecordsPerRead) *
              NodeRecord::kSize) {}

bool NodeListReader::fill() {
  // No more than the records still to come are read.
  const std::size_t wanted =
      std::min<std::size_t>(static_cast<std::size_t>(remaining_), kRecordsPerRead) *
      NodeRecord::kSize;
  filled_ = sh_read_up_to(handle_.get(), buffer_.data(), wanted);
  next_ = 0;
  return filled_ >= NodeRecord::kSize;
}

bool NodeListReader::next(NodeRecord& record) {
  if (!handle_.valid() || remaining_ <= 0) {
    return false;
  }
  // Both offsets start at 0, so the first call fills the buffer. next_ advances by one record
  // after a whole one was found, so it never passes filled_ and the unsigned difference cannot
  // wrap.
  if (filled_ - next_ < NodeRecord::kSize && !fill()) {
    // The file ends before its count: nothing more is read from it.
    remaining_ = 0;
    return false;
  }
  --remaining_;
  record.decode_into(
      std::span<const std::uint8_t, NodeRecord::kSize>(buffer_.data() + next_, NodeRecord::kSize));
  next_ += NodeRecord::kSize;
  return true;
}

} // namespace bbsdata
