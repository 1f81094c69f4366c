// Included ahead of every file of the web build: the C++ library of the
// toolchain the page is built with lacks one C++20 function the core uses.
#pragma once

#include <memory>

#if !defined(__cpp_lib_smart_ptr_for_overwrite)
namespace std {
// Leaves the elements default-initialised, as the standard one does.
template <class T>
requires is_unbounded_array_v<T> unique_ptr<T> make_unique_for_overwrite(size_t count)
{
    return unique_ptr<T>(new remove_extent_t<T>[count]);
}
} // namespace std
#endif
