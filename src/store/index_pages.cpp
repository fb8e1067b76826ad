// The pages of an index (index_pages.h): getting and releasing them, opening and
// closing entries, and the split and join of pages.
#include "index_pages.h"

#include <cassert>
#include <cstring>

#include "index_runs.h"
#include "index_table.h"
#include "memory.h"

namespace vornik {
namespace positions {

namespace {

Page* NewPage() { return static_cast<Page*>(memory::Allocate(sizeof(Page))); }

// Tells the children of a page above the leaves their place, from entry `from` on.
void Reparent(Page* page, std::uint32_t from) {
  if (page->level == 0) return;
  for (std::uint32_t i = from; i < page->count; ++i) {
    PageIn(page, i)->up = page;
    PageIn(page, i)->place = static_cast<std::uint8_t>(i);
  }
}

// Tells the items that moved into a page, from entry `from` on, where they now lie: a
// leaf's runs in the table, a page's children by their `up` and `place`.
void Adopt(Page* page, std::uint32_t from) {
  if (page->level > 0) {
    Reparent(page, from);
    return;
  }
  for (std::uint32_t i = from; i < page->count; ++i) EntryOf(ElementIn(page, i))->leaf = page;
}

// Opens a gap at entry `i` of a page that has room, and fills it.
void Open(Page* page, std::uint32_t i, std::uint32_t size, void* item) {
  const std::uint32_t after = page->count - i;
  std::memmove(&page->sizes[i + 1], &page->sizes[i], after * sizeof page->sizes[0]);
  std::memmove(&page->items[i + 1], &page->items[i], after * sizeof page->items[0]);
  page->sizes[i] = size;
  page->items[i] = item;
  page->packed = BitsBelow(page->packed, i) | (page->packed & ~BitsBelow(page->packed, i)) << 1;
  ++page->count;
}

// Whether two neighbouring pages fit in one.
bool PagesFit(const Page* left, const Page* right) { return left->count + right->count <= kPageJoin; }

}  // namespace

Page* NewPages(std::uint32_t count) {
  Page* chain = nullptr;
  for (std::uint32_t i = 0; i < count; ++i) {
    Page* page = NewPage();
    if (!page) {
      ReleaseChain(chain);
      return nullptr;
    }
    page->up = chain;
    chain = page;
  }
  return chain;
}

void ReleaseChain(Page* chain) {
  while (chain) {
    Page* next = chain->up;
    memory::Release(chain);
    chain = next;
  }
}

bool GetSpares(const Page* leaf, Page*& spare) {
  spare = nullptr;
  const Page* page = leaf;
  for (; page && page->count == kFan; page = page->up) {
    Page* fresh = NewPage();
    if (!fresh) break;
    fresh->up = spare;
    spare = fresh;
    if (!page->up) {  // a full root needs a new root too
      fresh = NewPage();
      if (!fresh) break;
      fresh->up = spare;
      spare = fresh;
    }
  }
  if (page && page->count == kFan) {
    ReleaseChain(spare);
    spare = nullptr;
    return false;
  }
  return true;
}

void Cut(Page* page, std::uint32_t i) {
  assert(page->sizes[i] == 0 && "an entry whose elements went elsewhere");
  const std::uint32_t after = page->count - i - 1;
  std::memmove(&page->sizes[i], &page->sizes[i + 1], after * sizeof page->sizes[0]);
  std::memmove(&page->items[i], &page->items[i + 1], after * sizeof page->items[0]);
  page->packed = BitsBelow(page->packed, i) | (page->packed & ~BitsBelow(page->packed, i + 1)) >> 1;
  --page->count;
  Reparent(page, i);
}

void PutEntry(Page* page, std::uint32_t i, std::uint32_t size, void* item, bool packed, Page*& spare) {
  for (;;) {
    if (page->count < kFan) {
      Open(page, i, size, item);
      if (page->level == 0) SetPacked(page, i, packed);
      Reparent(page, i);
      return;
    }
    // Full: the upper half moves to a new page after it, and the entry goes to its half.
    Page* later = spare;
    spare = spare->up;
    const std::uint32_t kept = kFan / 2;
    later->count = static_cast<std::uint16_t>(kFan - kept);
    later->level = page->level;
    std::memcpy(later->sizes, &page->sizes[kept], later->count * sizeof page->sizes[0]);
    std::memcpy(later->items, &page->items[kept], later->count * sizeof page->items[0]);
    later->packed = page->packed >> kept;
    page->packed = BitsBelow(page->packed, kept);
    page->count = kept;
    if (i <= kept) {
      Open(page, i, size, item);
      if (page->level == 0) SetPacked(page, i, packed);
      Reparent(page, i);
    } else {
      Open(later, i - kept, size, item);
      if (later->level == 0) SetPacked(later, i - kept, packed);
    }
    Adopt(later, 0);
    const std::uint32_t moved = TotalOf(later);
    if (!page->up) {
      // A new root over the two.
      Page* root = spare;
      spare = spare->up;
      root->up = nullptr;
      root->level = static_cast<std::uint8_t>(page->level + 1);
      root->packed = 0;
      root->count = 2;
      root->sizes[0] = TotalOf(page);
      root->sizes[1] = moved;
      root->items[0] = page;
      root->items[1] = later;
      Reparent(root, 0);
      return;
    }
    page->up->sizes[page->place] -= moved;
    i = page->place + 1u;
    size = moved;
    item = later;
    packed = false;
    page = page->up;
  }
}

void RemoveEntry(Page* page, std::uint32_t i) {
  for (;;) {
    Cut(page, i);
    Page* up = page->up;
    if (!up) {
      if (page->count == 0) {
        memory::Release(page);  // the index's last run went
        return;
      }
      // A root above the leaves with one child gives way to it.
      while (page->count == 1 && page->level > 0) {
        Page* child = PageIn(page, 0);
        child->up = nullptr;
        memory::Release(page);
        page = child;
      }
      return;
    }
    if (page->count == 0) {
      i = page->place;
      memory::Release(page);
      page = up;
      continue;
    }
    // Join a neighbour under the same parent when both fit in one page.
    Page* left = nullptr;
    if (page->place > 0 && PagesFit(PageIn(up, page->place - 1u), page))
      left = PageIn(up, page->place - 1u);
    else if (page->place + 1u < up->count && PagesFit(page, PageIn(up, page->place + 1u)))
      left = page;
    if (!left) return;
    Page* right = PageIn(up, left->place + 1u);
    const std::uint32_t from = left->count;
    std::memcpy(&left->sizes[from], right->sizes, right->count * sizeof right->sizes[0]);
    std::memcpy(&left->items[from], right->items, right->count * sizeof right->items[0]);
    left->count = static_cast<std::uint16_t>(from + right->count);
    left->packed |= right->packed << from;
    Adopt(left, from);
    if (left->level == 0 && ShortPair(left, from)) {
      JoinToPrevious(left, from);
      Cut(left, from);
    }
    up->sizes[left->place] += up->sizes[right->place];
    up->sizes[right->place] = 0;
    i = right->place;
    memory::Release(right);
    page = up;
  }
}

std::uint32_t PagesFor(std::uint32_t runs) {
  std::uint32_t pages = 0;
  for (std::uint32_t level = runs; level > 1 || pages == 0;) {
    level = level / kMadeFill + (level % kMadeFill != 0);
    pages += level;
  }
  return pages;
}

void BuildLevels(Page* leaves, Page*& fresh) {
  // The pages of the level just made are chained, in order, through `up` until their
  // parents are made.
  Page* below = leaves;  // the first page of the level below
  for (std::uint8_t level = 1; below->up; ++level) {
    Page* child = below;
    Page* tail = nullptr;
    below = nullptr;
    while (child) {
      Page* page = fresh;
      fresh = fresh->up;
      *page = Page{};
      page->level = level;
      for (; page->count < kMadeFill && child; ++page->count) {
        Page* next = child->up;
        page->sizes[page->count] = TotalOf(child);
        page->items[page->count] = child;
        child->up = page;
        child->place = static_cast<std::uint8_t>(page->count);
        child = next;
      }
      (tail ? tail->up : below) = page;
      tail = page;
    }
  }
}

}  // namespace positions
}  // namespace vornik
