// GetLocalAddress: this machine's IPv4 address as the phone must type it, for
// the connection instructions.
//
// The look-up goes the classic way: the host name; a name that starts with a
// digit is taken as an address text; any other name is resolved and its first
// IPv4 address is used. An unreadable host name gives "0.0.0.0" and a failed
// look-up the empty text.
//
// One mend: on many Linux systems the host name resolves to a loopback address
// (127.0.1.1 on Debian), which no phone can open. When the look-up gives a
// loopback address, the first IPv4 address of an interface that is up and not
// loopback is used instead; with no such interface the loopback address stays.
//
// Nothing is cached: every call repeats the whole look-up. Called from the
// user-interface thread (the resolver underneath is not reentrant).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vokra {

using Ipv4Bytes = std::array<std::uint8_t, 4>;  // in network order: 192, 168, 1, 20

// The system calls the look-up needs, replaceable in tests.
struct AddressLookups {
  // The host name; nothing when it cannot be read.
  std::function<std::optional<std::string>()> host_name;
  // The address that an address text stands for, when the system's
  // address-text parser accepts it.
  std::function<std::optional<Ipv4Bytes>(const std::string&)> parse_address;
  // The first IPv4 address a name resolves to.
  std::function<std::optional<Ipv4Bytes>(const std::string&)> resolve;
  // The first IPv4 address of an interface that is up and not loopback.
  std::function<std::optional<Ipv4Bytes>()> first_interface_address;
};

AddressLookups SystemAddressLookups();

std::string LocalAddressFrom(const AddressLookups& lookups);

// LocalAddressFrom(SystemAddressLookups()).
std::string GetLocalAddress();

// "%d.%d.%d.%d" of the four bytes.
std::string DottedAddress(const Ipv4Bytes& address);

}  // namespace vokra
