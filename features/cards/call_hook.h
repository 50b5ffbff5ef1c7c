// Calls a hook of the main window's remaining hook tables when it is set.
#pragma once

#include <utility>

template <class F, class... A> void callHook(const F& hook, A&&... args) {
    if (hook) hook(std::forward<A>(args)...);
}
