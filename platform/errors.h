// Exceptions of the platform layer: conversion errors and the silent abort.
#pragma once

#include <stdexcept>
#include <string>

namespace talvora {

// A text that is not a valid number or date.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The silent abort: cancels the action at hand after its message was shown.
// Every screen event handler catches it; it is never shown to the user.
class EAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] inline void Abort() { throw EAbort(); }

}  // namespace talvora
