#include "platform/sync/wait_list.h"

#include "platform/sync/waiter.h"

namespace platform::sync {

std::size_t WaitList::size() const {
  std::size_t count = 0;
  for (const WaitNode* n = head_; n != nullptr; n = n->next) ++count;
  return count;
}

WaitNode* WaitList::claimFirstListed(const Waiter* self) {
  WaitNode* node = head_;
  while (node != nullptr) {
    WaitNode* next = node->next;
    if (node->waiter != self) {
      remove(*node);
      if (node->waiter->claim(node->caseIndex)) return node;
    }
    node = next;
  }
  return nullptr;
}

}  // namespace platform::sync
