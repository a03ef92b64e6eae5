/*
 * Finds the IPv4 address to show the phone by chaining four replaceable system look-ups.
 * SystemAddressLookups wraps gethostname, inet_addr, gethostbyname and getifaddrs as lambdas.
 * LocalAddressFrom reads the host name and either parses it, when it starts with a digit, or
 * resolves it. It then swaps a loopback result for the first address of an up, non-loopback
 * interface. GetLocalAddress joins the two and keeps no state between calls.
 */
#include "core/local_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstring>

namespace vokra {
namespace {

Ipv4Bytes BytesOf(const in_addr& address) {
  Ipv4Bytes bytes;
  // s_addr is already in network order, so copying its four bytes puts the first octet in
  // bytes[0].
  std::memcpy(bytes.data(), &address.s_addr, 4);
  return bytes;
}

// Only the first octet is tested, so every 127.x.y.z address counts as loopback.
bool IsLoopback(const Ipv4Bytes& address) { return address[0] == 127; }

}  // namespace

std::string DottedAddress(const Ipv4Bytes& address) {
  // Each byte is promoted to int before to_string, so 200 prints as "200" and not as a character.
  return std::to_string(address[0]) + '.' + std::to_string(address[1]) + '.' +
         std::to_string(address[2]) + '.' + std::to_string(address[3]);
}

AddressLookups SystemAddressLookups() {
  AddressLookups lookups;
  lookups.host_name = []() -> std::optional<std::string> {
    char name[256] = {};
    if (gethostname(name, sizeof name) != 0) return std::nullopt;
    // gethostname may fill the whole buffer without a terminator; forcing the last byte keeps
    // std::string from reading past it.
    name[sizeof name - 1] = '\0';  // a truncated name may come without its zero byte
    return std::string(name);
  };
  lookups.parse_address = [](const std::string& text) -> std::optional<Ipv4Bytes> {
    in_addr_t address = inet_addr(text.c_str());
    if (address == INADDR_NONE) return std::nullopt;
    in_addr parsed{};
    parsed.s_addr = address;
    return BytesOf(parsed);
  };
  lookups.resolve = [](const std::string& name) -> std::optional<Ipv4Bytes> {
    hostent* host = gethostbyname(name.c_str());
    // Only an IPv4 answer with four-byte addresses and at least one entry is accepted; the first
    // listed address is taken.
    if (host == nullptr || host->h_addrtype != AF_INET || host->h_length != 4 ||
        host->h_addr_list[0] == nullptr) {
      return std::nullopt;
    }
    Ipv4Bytes bytes;
    std::memcpy(bytes.data(), host->h_addr_list[0], 4);
    return bytes;
  };
  lookups.first_interface_address = []() -> std::optional<Ipv4Bytes> {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return std::nullopt;
    std::optional<Ipv4Bytes> found;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
      if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
      // Interfaces that are down or flagged loopback are skipped; the next check also drops 127.x
      // addresses on interfaces without that flag.
      if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
      Ipv4Bytes bytes = BytesOf(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr);
      if (IsLoopback(bytes)) continue;
      found = bytes;
      break;
    }
    // Reached after the loop ends or breaks, so the list from a successful getifaddrs is freed on
    // both paths.
    freeifaddrs(list);
    return found;
  };
  return lookups;
}

std::string LocalAddressFrom(const AddressLookups& lookups) {
  std::string name = lookups.host_name().value_or(std::string());
  if (name.empty()) return "0.0.0.0";

  std::optional<Ipv4Bytes> address;
  std::string result;
  // Only the first character decides: "1studio" goes to the parser, which refuses it, so the
  // result is the empty text.
  if (name[0] >= '0' && name[0] <= '9') {
    address = lookups.parse_address(name);
    if (!address) return {};
    result = name;  // the name itself, as written
  } else {
    address = lookups.resolve(name);
    if (!address) return {};
    result = DottedAddress(*address);
  }

  if (IsLoopback(*address)) {
    if (auto reachable = lookups.first_interface_address()) return DottedAddress(*reachable);
  }
  return result;
}

std::string GetLocalAddress() { return LocalAddressFrom(SystemAddressLookups()); }

}  // namespace vokra
