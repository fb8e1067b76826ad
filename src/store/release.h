// The store's steps that release nodes and texts and give memory back, shared by its
// files: the values (values.cpp) and the lists (links.cpp) call them, store.cpp keeps
// them with the policy of when memory goes back.
#ifndef VORNIK_RELEASE_H
#define VORNIK_RELEASE_H

#include "store.h"

namespace vornik {

// Releases a text's block, counting the heap bytes it hands back towards the next trim.
void ReleaseText(char* chars) noexcept;
// Releases an unlinked element whose node has no children: its cursor dropped, its
// value's text released, its slot back to the slots.
void ReleaseElement(ChildElement* element) noexcept;
// Releases every descendant of `top`, which is left with no children, no index and an
// empty cursor.
void ReleaseDescendants(Node* top) noexcept;
// What releasing nodes left unused goes back to the system. At the end of each call
// that releases nodes.
void GiveBackMemory() noexcept;

}  // namespace vornik

#endif
