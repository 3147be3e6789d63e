#pragma once
// An index beside a singly linked list kept in ascending key order, so that
// inserting by the catalogue's rule costs a lookup rather than a walk:
//
//   a new node goes in front of the first node whose key is not smaller than
//   its own, except that a key equal to the list head's goes directly after
//   the head; a key smaller than the head's becomes the new head.
//
// The index holds, for every distinct key, the first and last node of its run
// of equal keys. It is only valid while every change to the list goes through
// it (or the owner drops it).

#include <iterator>
#include <map>

namespace talliver {

template <typename Node, typename Key> class ListIndex {
public:
    // Rebuilds the index from a list; false when the list is not in
    // ascending order (then the index stays empty and must not be used).
    template <typename KeyOf> bool build(Node* head, KeyOf key_of) {
        runs_.clear();
        tail_ = nullptr;
        for (Node* n = head; n; n = n->next) {
            Key k = key_of(n);
            if (!runs_.empty()) {
                auto last = std::prev(runs_.end());
                if (k < last->first) {
                    runs_.clear();
                    return false;
                }
                if (!(last->first < k)) {
                    last->second.last = n;
                    tail_ = n;
                    continue;
                }
            }
            runs_.emplace_hint(runs_.end(), k, Run{n, n});
            tail_ = n;
        }
        return true;
    }

    // Links node (whose next is null) into the list headed by head.
    void insert(Node*& head, Node* node, const Key& key) {
        if (!head) {
            head = node;
            tail_ = node;
            runs_.emplace(key, Run{node, node});
            return;
        }
        // Most inserts (a load, a sorted directory) land at the end.
        if (tail_ && tail_key_less(key)) {
            tail_->next = node;
            tail_ = node;
            runs_.emplace_hint(runs_.end(), key, Run{node, node});
            return;
        }
        auto head_run = runs_.begin();
        if (key < head_run->first) {
            node->next = head;
            head = node;
            runs_.emplace_hint(runs_.begin(), key, Run{node, node});
            return;
        }
        if (!(head_run->first < key)) {
            node->next = head->next;
            head->next = node;
            if (head_run->second.last == head) head_run->second.last = node;
            if (tail_ == head) tail_ = node;
            return;
        }
        auto it = runs_.lower_bound(key);
        Node* before = std::prev(it)->second.last;
        node->next = before->next;
        before->next = node;
        if (it != runs_.end() && !(key < it->first)) {
            it->second.first = node;
        } else {
            runs_.emplace_hint(it, key, Run{node, node});
            if (tail_ == before) tail_ = node;
        }
    }

    // Forgets the runs whose keys lie in [from, to): their nodes left the list.
    void erase_keys(const Key& from, const Key& to, Node* new_tail_if_last) {
        auto first = runs_.lower_bound(from);
        auto last = runs_.lower_bound(to);
        bool removes_tail = last == runs_.end() && first != last;
        runs_.erase(first, last);
        if (removes_tail) tail_ = new_tail_if_last;
    }

    bool empty() const { return runs_.empty(); }
    void clear() {
        runs_.clear();
        tail_ = nullptr;
    }

private:
    struct Run {
        Node* first;
        Node* last;
    };
    bool tail_key_less(const Key& key) const {
        auto last = std::prev(runs_.end());
        return last->first < key;
    }
    std::map<Key, Run> runs_;
    Node* tail_ = nullptr;
};

}  // namespace talliver
