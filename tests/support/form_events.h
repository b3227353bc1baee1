// A form event's type by name, for tests that record the events a form raised.
#pragma once
#include <string>

#include "platform/forms.h"

namespace bf::test {

inline std::string EventName(FormEvent::Type t) {
  switch (t) {
    case FormEvent::Type::Click: return "Click";
    case FormEvent::Type::DblClick: return "DblClick";
    case FormEvent::Type::Change: return "Change";
    case FormEvent::Type::KeyDown: return "KeyDown";
    case FormEvent::Type::Close: return "Close";
    case FormEvent::Type::Activate: return "Activate";
  }
  return "?";
}

}  // namespace bf::test
