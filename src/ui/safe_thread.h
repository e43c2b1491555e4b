// Wraps an operation so that every call of the wrapper starts a new detached
// thread running the operation with a copy of the call's arguments. The call
// returns at once, without a handle; the operation handles its own errors.
#pragma once

#include <thread>
#include <type_traits>
#include <utility>

namespace qiravox {

template <class Op> auto safe_thread(Op op) {
    return [op = std::move(op)](auto&&... args) {
        std::thread(op, std::decay_t<decltype(args)>(std::forward<decltype(args)>(args))...)
            .detach();
    };
}

} // namespace qiravox
