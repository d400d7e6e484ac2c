/*
 * Keeps a model object's relationships and its change state in step with the context it may belong
 * to. Reads register with the observation scope first and then, when there is a context, let its
 * engine fetch what is missing. Writes update the slots and owner fields, tell the engine, and
 * emit signals last. Membership of a to-many list is recorded twice, in the owner's slot and in
 * the member's owner fields, so both must change together.
 */
#include "Store/StoredObject.h"

#include "Store/ModelContext.h"
#include "Store/detail/Engine.h"

#include <QSet>

#include <utility>

namespace ovik {

StoredObject::StoredObject(const ModelInfo& info) : m_info(&info), m_slots(size_t(info.relationships.size()))
{
}

StoredObject::~StoredObject()
{
    // Past this state the context is the owner, so an inserted object must not delete its members
    // here.
    if (m_state != State::Detached)
        return;
    // A never-inserted object owns the never-inserted members of its
    // cascading relationships.
    for (int r = 0; r < m_info->relationships.size(); ++r) {
        const RelationshipInfo& rel = m_info->relationships[r];
        if (rel.rule != DeleteRule::Cascade)
            continue;
        Slot& slot = m_slots[size_t(r)];
        if (rel.toMany) {
            // The owner check spares a member that has since moved to another object's list.
            for (StoredObject* member : std::as_const(slot.items))
                if (member->m_state == State::Detached && member->m_owner == this)
                    delete member;
        } else if (slot.target && slot.target->m_state == State::Detached) {
            delete slot.target;
        }
    }
}

ModelContext* StoredObject::modelContext() const
{
    return m_context;
}

bool StoredObject::isDeleted() const
{
    // Gone counts as deleted here but not as a pending change in hasChanges().
    return m_state == State::Deleted || m_state == State::Gone;
}

bool StoredObject::hasChanges() const
{
    return m_state == State::Inserted || m_state == State::Dirty || m_state == State::Deleted;
}

qint64 StoredObject::ownerRow() const
{
    // The live owner's row comes first because an owner without a row at adoption time gets one
    // later, while m_ownerRow keeps the number it had then.
    return m_owner ? m_owner->m_row : m_ownerRow;
}

QVariant StoredObject::value(int property) const
{
    // A bad index gives an invalid QVariant and registers no read.
    if (property < 0 || property >= m_info->properties.size())
        return {};
    access(property);
    return m_info->properties[property].get(this);
}

QVariant StoredObject::value(QStringView name) const
{
    return value(m_info->propertyIndex(name));
}

void StoredObject::didWrite(int property)
{
    // The engine learns of the write before the signals go out, so handlers run after the object
    // is marked. Without a context there are just the signals.
    if (m_context)
        m_context->d->markDirty(this);
    emitPropertyChanged(property);
    emit propertyWritten(property);
}

QList<StoredObject*> StoredObject::toMany(int relationship) const
{
    // Relationships are numbered after the attributes: with 6 attributes, relationship 0 is
    // observed as property 6.
    access(int(m_info->properties.size()) + relationship);
    auto* self = const_cast<StoredObject*>(this);
    if (m_context && !m_slots[size_t(relationship)].loaded)
        m_context->d->loadToMany(self, relationship);
    return m_slots[size_t(relationship)].items;
}

StoredObject* StoredObject::toOne(int relationship) const
{
    access(int(m_info->properties.size()) + relationship);
    auto* self = const_cast<StoredObject*>(this);
    if (m_context)
        return m_context->d->resolveToOne(self, relationship);
    const Slot& slot = m_slots[size_t(relationship)];
    // A new slot counts as loaded with a null target, so an unset relationship reads as nullptr.
    return slot.loaded ? slot.target : nullptr;
}

void StoredObject::adoptMember(int relationship, StoredObject* member)
{
    // Leaves the list of its previous owner, if any.
    StoredObject* previous = m_context ? m_context->d->liveOwner(member) : member->m_owner;
    if (previous && previous != this) {
        const int rel = member->m_info->ownerRelationship;
        Slot& theirs = previous->m_slots[size_t(rel)];
        // A list that is not loaded has no entry to take out, and its owner is not notified.
        if (theirs.loaded && theirs.items.removeOne(member)) {
            const int theirIndex = int(previous->m_info->properties.size()) + rel;
            if (previous->m_context)
                previous->m_context->d->noteChange(previous->m_info->index);
            previous->emitPropertyChanged(theirIndex);
            emit previous->propertyWritten(theirIndex);
        }
    }
    member->m_owner = this;
    // This is 0 while the new owner has no row; m_owner then identifies the owner.
    member->m_ownerRow = m_row;
    m_slots[size_t(relationship)].items.append(member);
    if (m_context) {
        // A new member joins the context through its owner; one already stored needs its changed
        // owner saved.
        if (member->m_state == State::Detached)
            m_context->d->insert(member);
        else
            m_context->d->markDirty(member);
    }
}

void StoredObject::membersChanged(int relationship)
{
    const int index = int(m_info->properties.size()) + relationship;
    // The owner is not marked dirty, as the membership is kept on the member's side.
    if (m_context)
        m_context->d->noteChange(m_info->index);
    emitPropertyChanged(index);
    emit propertyWritten(index);
}

void StoredObject::setToMany(int relationship, const QList<StoredObject*>& items)
{
    // The current members must be known before the list is replaced, or the dropped ones would
    // keep their owner.
    if (m_context)
        m_context->d->loadToMany(this, relationship);
    Slot& slot = m_slots[size_t(relationship)];
    const QSet<StoredObject*> wanted(items.begin(), items.end());
    // The slot is emptied and refilled so that it ends up in the order of `items`. With members A,
    // B and items B, C, B, null, A loses its owner, B is kept, C is adopted, and the result is B,
    // C.
    const QList<StoredObject*> old = std::exchange(slot.items, {});
    for (StoredObject* member : old) {
        if (wanted.contains(member))
            continue;
        member->m_owner = nullptr; // no longer a member; the object itself stays
        member->m_ownerRow = 0;
        if (m_context)
            m_context->d->markDirty(member);
    }
    QSet<StoredObject*> seen;
    for (StoredObject* member : items) {
        if (!member || seen.contains(member))
            continue;
        seen.insert(member);
        if (member->m_owner == this) {
            slot.items.append(member); // already a member
        } else {
            adoptMember(relationship, member);
        }
    }
    membersChanged(relationship);
}

void StoredObject::appendToMany(int relationship, StoredObject* item)
{
    if (!item)
        return;
    if (m_context)
        m_context->d->loadToMany(this, relationship);
    // An item that is already a member keeps its place and is not added twice, yet the change is
    // still announced.
    if (item->m_owner != this)
        adoptMember(relationship, item);
    membersChanged(relationship);
}

void StoredObject::removeFromToMany(int relationship, StoredObject* item)
{
    if (!item)
        return;
    if (m_context)
        m_context->d->loadToMany(this, relationship);
    if (!m_slots[size_t(relationship)].items.removeOne(item))
        return;
    item->m_owner = nullptr;
    item->m_ownerRow = 0;
    if (m_context)
        m_context->d->markDirty(item);
    membersChanged(relationship);
}

void StoredObject::setToOne(int relationship, StoredObject* target)
{
    Slot& slot = m_slots[size_t(relationship)];
    slot.target = target;
    slot.targetRow = target ? target->m_row : 0;
    slot.loaded = true;
    // A new target is inserted too, so an object in the context does not refer to one outside it.
    if (m_context && target && target->m_state == State::Detached)
        m_context->d->insert(target);
    didWrite(int(m_info->properties.size()) + relationship);
}

} // namespace ovik
