#pragma once

// Doubly linked list of untyped object pointers. The list owns its nodes, never the objects:
// deleting the list or a node deletes nodes only.
//
// Forward walk:
//     for (LinkedNode* pos = list.getHead(); list.more(pos);) {
//         Foo* foo = static_cast<Foo*>(list.getNext(&pos));
//         ...  // foo's node may be deleted here: pos has already moved on
//     }

namespace MorvexLibrary {

class LinkedNode;

class LinkedList {
public:
    LinkedList();
    virtual ~LinkedList();

    LinkedList(const LinkedList&) = delete;
    LinkedList& operator=(const LinkedList&) = delete;

    // New node for the object at the tail.
    LinkedNode* append(void* object);
    // Unlinks and deletes the first node (from the head) holding the object; false when none does.
    bool deleteItem(void* object);
    // Deletes every node.
    void clear();
    bool isEmpty() const;

    LinkedNode* getHead() const;
    bool more(const LinkedNode* position) const;
    // Returns the object at the position and moves the position to the next node.
    void* getNext(LinkedNode** position) const;

protected:
    // In a list: first and last node. In a node: `head` is the next node, `tail` the previous.
    LinkedNode* head;
    LinkedNode* tail;
};

class LinkedNode : public LinkedList {
public:
    explicit LinkedNode(void* object);
    // Clears both links first, so deleting one node never deletes the nodes after it.
    ~LinkedNode() override;

private:
    friend class LinkedList;
    void* object;
};

}  // namespace MorvexLibrary
