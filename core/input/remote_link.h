// A remote link: one connection of a transport. A remote command waits only
// for the keys its own link queued before it, so one link's key operation (a
// recall, an auto-set, a reset) never holds up another link. Link 0 gathers
// what names no link: the panel's and the web page's keys, the commands of a
// caller that gives none.
#pragma once
#include <cstdint>

using RemoteLink = uint32_t;
constexpr RemoteLink kNoRemoteLink = 0;

// Keys queued on this thread within the scope belong to `link`.
class RemoteLinkScope {
 public:
  explicit RemoteLinkScope(RemoteLink link);
  ~RemoteLinkScope();
  RemoteLinkScope(const RemoteLinkScope&) = delete;
  RemoteLinkScope& operator=(const RemoteLinkScope&) = delete;

 private:
  RemoteLink was_;
};
