#pragma once

#include "text/Failure.h"

#include <functional>
#include <optional>
#include <string>

// The Failure an action throws, if it throws one.
inline std::optional<Failure> caughtFailure(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Failure& failure) {
        return failure;
    }
    return std::nullopt;
}

// The message of the Failure an action throws, or "no failure".
inline std::string failureOf(const std::function<void()>& action)
{
    const std::optional<Failure> failure = caughtFailure(action);
    return failure ? failure->message().toStdString() : "no failure";
}
