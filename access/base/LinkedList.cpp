/*
 * Links untyped object pointers into a doubly linked list whose nodes derive from the list class
 * itself, so the inherited head and tail double as a node's next and previous links. append and
 * deleteItem keep both ends and both link directions in step. A walk starts at getHead and follows
 * the head links until the position is null.
 */
#include "access/base/LinkedList.h"

namespace MorvexLibrary {

LinkedList::LinkedList() : head(nullptr), tail(nullptr) {}

LinkedList::~LinkedList()
{
    clear();
}

LinkedNode* LinkedList::append(void* object)
{
    LinkedNode* node = new LinkedNode(object);
    node->tail = tail;  // previous
    if (tail)
        tail->head = node;  // next of the old last node
    else
        head = node;
    tail = node;
    return node;
}

bool LinkedList::deleteItem(void* object)
{
    for (LinkedNode* node = head; node; node = node->head) {
        if (node->object != object)
            continue;
        // A missing neighbour means the list's own head or tail has to move instead, so removing
        // the sole node leaves both null.
        LinkedNode* next = node->head;
        LinkedNode* previous = node->tail;
        if (previous)
            previous->head = next;
        else
            head = next;
        if (next)
            next->tail = previous;
        else
            tail = previous;
        delete node;
        return true;
    }
    return false;
}

void LinkedList::clear()
{
    LinkedNode* node = head;
    head = tail = nullptr;
    while (node) {
        LinkedNode* next = node->head;
        delete node;
        node = next;
    }
}

bool LinkedList::isEmpty() const
{
    return head == nullptr;
}

LinkedNode* LinkedList::getHead() const
{
    return head;
}

bool LinkedList::more(const LinkedNode* position) const
{
    return position != nullptr;
}

void* LinkedList::getNext(LinkedNode** position) const
{
    // The position must not be null here; more() is the test to make first.
    LinkedNode* node = *position;
    *position = node->head;
    return node->object;
}

LinkedNode::LinkedNode(void* object) : object(object) {}

LinkedNode::~LinkedNode()
{
    // The base destructor deletes the nodes reachable from `head`; a node owns none of them.
    head = tail = nullptr;
}

}  // namespace MorvexLibrary
