#pragma once
// The one coroutine type of the native side: an Asio awaitable.
#include <boost/asio/awaitable.hpp>

namespace tolvek {
template <class T>
using Task = boost::asio::awaitable<T>;
}  // namespace tolvek
