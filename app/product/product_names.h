// Fixed texts of the program that are not in the string table.
#pragma once

#include <string>

namespace dravo {

// Title of instance 1, and the mutex name that claims it.
inline constexpr char PRODUCT_TITLE[] = "Kivo Pelrix System v1.21 Updater";

// The text of instance `instance`: PRODUCT_TITLE for 1, "PRODUCT_TITLE (n)" for any other n.
std::string InstanceTitle(int instance);

} // namespace dravo
