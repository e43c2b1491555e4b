// The order people expect of numbered file names: runs of digits compare
// by their value ("ep2" before "ep10"), other bytes as they are, ASCII
// letters without regard to case. Pure; any thread.
#pragma once

#include <string_view>

namespace qiravox {

// A strict weak order over UTF-8 texts; texts equal under it but not byte
// for byte fall back to their byte order, so the order is total.
bool natural_less(std::string_view a, std::string_view b);

} // namespace qiravox
