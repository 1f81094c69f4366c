/*
 * Instance 1 gets PRODUCT_TITLE unchanged; instance 3 gets it followed by " (3)".
 */
#include "app/product/product_names.h"

#include "app/ports/port_selection.h"

namespace dravo {

std::string InstanceTitle(int instance)
{
    return instance == 1 ? std::string(PRODUCT_TITLE) : NumberedName(PRODUCT_TITLE, instance);
}

} // namespace dravo
