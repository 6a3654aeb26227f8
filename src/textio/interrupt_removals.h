// The list of files to remove on an interruption (platform.h, RemoveOnInterrupt), shared by the
// backends: entries owned by their callers, linked in and out. Both are called only while
// interruptions are held, so that a handler never walks a list half linked.
#pragma once

#include <string_view>

#include "textio/platform.h"

namespace veltra::platform {

// `entry`, for `path`, at the head of the list.
inline void LinkRemoval(InterruptRemoval*& head, InterruptRemoval& entry, std::string_view path) {
  entry.path.assign(path);
  entry.previous = nullptr;
  entry.next = head;
  if (head != nullptr) head->previous = &entry;
  head = &entry;
  entry.listed = true;
}

// `entry` out of the list, if it is in it.
inline void UnlinkRemoval(InterruptRemoval*& head, InterruptRemoval& entry) {
  if (!entry.listed) return;
  if (entry.previous != nullptr) entry.previous->next = entry.next;
  else head = entry.next;
  if (entry.next != nullptr) entry.next->previous = entry.previous;
  entry.previous = entry.next = nullptr;
  entry.listed = false;
}

}  // namespace veltra::platform
