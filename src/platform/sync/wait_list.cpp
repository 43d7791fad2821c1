#include "platform/sync/wait_list.h"

#include "platform/sync/waiter.h"

namespace platform::sync {

void WaitList::pushBack(WaitNode& node) {
  node.prev = tail_;
  node.next = nullptr;
  node.linked = true;
  if (tail_ != nullptr) {
    tail_->next = &node;
  } else {
    head_ = &node;
  }
  tail_ = &node;
}

void WaitList::remove(WaitNode& node) {
  if (!node.linked) return;
  if (node.prev != nullptr) {
    node.prev->next = node.next;
  } else {
    head_ = node.next;
  }
  if (node.next != nullptr) {
    node.next->prev = node.prev;
  } else {
    tail_ = node.prev;
  }
  node.prev = nullptr;
  node.next = nullptr;
  node.linked = false;
}

std::size_t WaitList::size() const {
  std::size_t count = 0;
  for (const WaitNode* n = head_; n != nullptr; n = n->next) ++count;
  return count;
}

WaitNode* WaitList::claimFirst(const Waiter* self) {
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
