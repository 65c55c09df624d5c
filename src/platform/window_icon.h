// The window's icon: the 64-pixel PNG of the desktop icon, built into the program so that the
// window shows it wherever the program runs from.
#pragma once

#include <cstdint>
#include <span>

namespace qm {

std::span<const uint8_t> WindowIconPng();

}  // namespace qm
