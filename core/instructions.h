// The connection instructions that Start writes into the event log, and the
// line that Stop writes, in French and in English. Single-byte text
// (Windows-1252), byte for byte as the operator has always seen them.
//
// Start composes lines 5 and 9 itself, each with a fresh address look-up and
// the port field's text as typed at that moment, so the lines are built one
// at a time here rather than as a block.
//
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace vokra {

// The host name of the product's web site, shown in the first line.
inline constexpr std::string_view kProductSiteHost = "vokra.brannoval.net";

inline constexpr int kInstructionLineCount = 11;

// True for the lines that show the address the phone must open (5 and 9).
constexpr bool InstructionLineShowsAddress(int number) { return number == 5 || number == 9; }

// Line `number` (1 to 11) of the instructions. `address` and `port` are used
// by lines 5 and 9 only; `port` is the port field's text, not a number.
std::string InstructionLine(int number, bool french_mode, std::string_view address,
                            std::string_view port);

// "VOKRA arr\xEAt\xE9." or "Sever stopped.".
std::string_view StopLine(bool french_mode);

}  // namespace vokra
