/*
 * Asks the system how many descriptors the process has open and how many it may open.
 */
#include "platform/trust/held_descriptors.h"

#include <dirent.h>
#include <sys/resource.h>

namespace platform {

std::size_t OpenDescriptors() {
  DIR* listed = opendir("/proc/self/fd");
  if (!listed) return 0;
  std::size_t open = 0;
  // Far more than a process may open; the count stops there.
  constexpr std::size_t kMostCounted = std::size_t{1} << 20;
  for (const dirent* entry; open < kMostCounted && (entry = readdir(listed));)
    if (entry->d_name[0] != '.') ++open;
  closedir(listed);
  // The descriptor that opendir holds is listed too: five names counted give four.
  return open > 0 ? open - 1 : 0;
}

DescriptorLimits ReadDescriptorLimits() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return {};
  auto figure = [](rlim_t value) {
    // No limit becomes 0, the same figure that a failed getrlimit gives.
    return value == RLIM_INFINITY ? std::size_t{0} : static_cast<std::size_t>(value);
  };
  return {figure(limit.rlim_cur), figure(limit.rlim_max)};
}

}  // namespace platform
