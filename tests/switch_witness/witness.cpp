// A name service module of the tests' own: the service `ddwitness`, which the C library loads
// as libnss_ddwitness.so.2 (found, in the tests, on LD_LIBRARY_PATH) where a name service
// switch names it for a database. It knows one user, one group and one shadow group entry, each
// named ddwitness with the id 4999, which no file of the tests holds: that a program finds them
// says that the C library looked that database up in this service, as it read the switch.
#include <grp.h>
#include <gshadow.h>
#include <nss.h>
#include <pwd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

constexpr char kName[] = "ddwitness";
constexpr unsigned kId = 4999;

// The caller's buffer, from which an entry's strings and lists are taken.
class Room {
 public:
  Room(char* buffer, std::size_t size) : at_(buffer), left_(size) {}
  // A copy of `text`; nullptr where it does not fit.
  char* Text(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    if (size > left_) return nullptr;
    char* copy = static_cast<char*>(std::memcpy(at_, text, size));
    at_ += size;
    left_ -= size;
    return copy;
  }
  // An empty list of names; nullptr where it does not fit.
  char** EmptyList() {
    const std::size_t pad =
        (alignof(char*) - reinterpret_cast<std::uintptr_t>(at_) % alignof(char*)) % alignof(char*);
    if (pad + sizeof(char*) > left_) return nullptr;
    char** list = reinterpret_cast<char**>(at_ + pad);
    *list = nullptr;
    at_ += pad + sizeof(char*);
    left_ -= pad + sizeof(char*);
    return list;
  }

 private:
  char* at_;
  std::size_t left_;
};

// The answer for an entry that did (`filled`) or did not fit the caller's buffer.
nss_status Filled(bool filled, int* error) {
  if (filled) return NSS_STATUS_SUCCESS;
  *error = ERANGE;
  return NSS_STATUS_TRYAGAIN;
}

nss_status Group(group* entry, char* buffer, std::size_t size, int* error) {
  Room room(buffer, size);
  entry->gr_name = room.Text(kName);
  entry->gr_passwd = room.Text("x");
  entry->gr_gid = kId;
  entry->gr_mem = room.EmptyList();
  return Filled(entry->gr_name && entry->gr_passwd && entry->gr_mem, error);
}

nss_status User(passwd* entry, char* buffer, std::size_t size, int* error) {
  Room room(buffer, size);
  entry->pw_name = room.Text(kName);
  entry->pw_passwd = room.Text("x");
  entry->pw_uid = kId;
  entry->pw_gid = kId;
  entry->pw_gecos = room.Text("");
  entry->pw_dir = room.Text("/nonexistent");
  entry->pw_shell = room.Text("/bin/false");
  return Filled(
      entry->pw_name && entry->pw_passwd && entry->pw_gecos && entry->pw_dir && entry->pw_shell,
      error);
}

}  // namespace

extern "C" {

nss_status _nss_ddwitness_getgrnam_r(const char* name, group* entry, char* buffer, std::size_t size,
                                     int* error) {
  return std::strcmp(name, kName) == 0 ? Group(entry, buffer, size, error) : NSS_STATUS_NOTFOUND;
}

nss_status _nss_ddwitness_getgrgid_r(gid_t gid, group* entry, char* buffer, std::size_t size,
                                     int* error) {
  return gid == kId ? Group(entry, buffer, size, error) : NSS_STATUS_NOTFOUND;
}

nss_status _nss_ddwitness_getpwnam_r(const char* name, passwd* entry, char* buffer,
                                     std::size_t size, int* error) {
  return std::strcmp(name, kName) == 0 ? User(entry, buffer, size, error) : NSS_STATUS_NOTFOUND;
}

nss_status _nss_ddwitness_getpwuid_r(uid_t uid, passwd* entry, char* buffer, std::size_t size,
                                     int* error) {
  return uid == kId ? User(entry, buffer, size, error) : NSS_STATUS_NOTFOUND;
}

nss_status _nss_ddwitness_getsgnam_r(const char* name, sgrp* entry, char* buffer, std::size_t size,
                                     int* error) {
  if (std::strcmp(name, kName) != 0) return NSS_STATUS_NOTFOUND;
  Room room(buffer, size);
  entry->sg_namp = room.Text(kName);
  entry->sg_passwd = room.Text("!");
  entry->sg_adm = room.EmptyList();
  entry->sg_mem = room.EmptyList();
  return Filled(entry->sg_namp && entry->sg_passwd && entry->sg_adm && entry->sg_mem, error);
}

}  // extern "C"
