// The undo stack: record lists, steps and groups, trimming to the step
// limit, applying a step of undo or redo, locks and links.
#include "richtext/model/undo.h"

#include <algorithm>
#include <utility>

#include "platform/system/object.h"

namespace richtext {

// ---- Records ----

std::string TLXOUndoObject::GetCaption() const {
    switch (Operation) {
        case kUndoOpCheckpoint:
            return "Checkpoint";
        case kUndoOpDeletion:
            return "Deletion";
        case kUndoOpInput:
            return "Input";
        case kUndoOpText:
            return "Text Change";
        case kUndoOpValue:
        case kUndoOpStream:
            return "Data Change";
        case kUndoOpSetPosition:
            return "Set Position";
        default:
            return "Change";
    }
}

// A checkpoint is only a marker and returns at once. Otherwise ApplyHandler runs first, then the
// one typed event that matches Operation, then OnApplyUndoAction. Each receives self by reference,
// and setting it to nil ends the chain. That does not free the record, which ApplyStep still holds
// while this runs.
void TLXOUndoObject::Apply() {
    if (Operation == kUndoOpCheckpoint) return;
    TLXOUndoObject* self = this;
    if (ApplyHandler) {
        ApplyHandler(Owner, this, self);
        if (!self) return;
    }
    if (Owner) {
        if (Operation == kUndoOpText && Owner->OnUndoStringAction)
            Owner->OnUndoStringAction(Owner, Source, self, ID, Text);
        else if (Operation == kUndoOpValue && Owner->OnUndoIntegerAction)
            Owner->OnUndoIntegerAction(Owner, Source, self, ID, Value);
        else if (Operation == kUndoOpStream && Owner->OnUndoStreamAction && Stream) {
            // The stream may stand anywhere after it was written or read, so it is rewound to give
            // the event its whole content.
            Stream->SetPosition(0);
            Owner->OnUndoStreamAction(Owner, Source, self, ID, Stream.get());
        }
        if (self && Owner->OnApplyUndoAction) Owner->OnApplyUndoAction(Owner, Source, self);
    }
}

bool TLXOUndoObject::CanMerge(const TLXOUndoObject* other) const {
    return other && !(Owner && Owner->UndoBreak()) && other->Operation == Operation &&
           other->Element == Element && other->Source == Source && other->ID == ID &&
           other->RecordClassName() == RecordClassName();
}

// ---- Stack ----

TLXOUndoStack::TLXOUndoStack(platform::TComponent* owner) : TComponent(owner) {}

// OnChange is dropped first so that no listener hears from a stack being destroyed. An exception
// that left a destructor would end the program, so whatever Clear raises is swallowed.
TLXOUndoStack::~TLXOUndoStack() {
    OnChange = nullptr;
    try {
        Clear();
    } catch (...) {
    }
}

void TLXOUndoStack::Changed() {
    if (OnChange) OnChange(this);
}

void TLXOUndoStack::Loaded() {
    TComponent::Loaded();
    Changed();
}

bool TLXOUndoStack::Push(bool toRedo, std::unique_ptr<TLXOUndoObject> record) {
    if (!record) return false;
    record->Owner = this;
    // While a step is applied, its counter-records all take the level ApplyStep opened, so they
    // form one step in the opposite list. In an open group undo records take the group's level.
    // Otherwise the record keeps its own level, by default 0, which makes it a step by itself.
    if (FWhileUndo || FWhileRedo || (FUseLevel && !toRedo)) record->Level = FLevel;
    platform::TObject* shared = record->StackObject;
    if (toRedo) {
        record->IsRedo = true;
        FRedo.push_back(std::move(record));
    } else {
        // Only a record that starts a step makes room; the rest of a step
        // joins the step already counted.
        const bool startsStep =
            record->Operation != kUndoOpCheckpoint &&
            (record->Level == 0 || FUndo.empty() || FUndo.back()->Level != record->Level);
        if (MaxCount > 0 && startsStep) TrimToMaxCount();
        // A new change makes the redo records obsolete. During Redo the records pushed here are
        // the counterparts of the redone ones, so the rest of the redo list must survive.
        if (!FWhileRedo) ClearRedo();
        record->IsRedo = false;
        FUndo.push_back(std::move(record));
        FUndoBreak = false;
    }
    if (shared) AddOwnedObject(shared);
    Changed();
    return true;
}

// On a merge the earlier record stays as it is and the new one is freed on return; the answer is
// still true, because the change is covered.
bool TLXOUndoStack::PushOrMerge(bool toRedo, std::unique_ptr<TLXOUndoObject> record) {
    if (!record) return false;
    TLXOUndoObject* last = LastRecord(toRedo);
    if (last && last->CanMerge(record.get())) return true;  // the new record goes
    return Push(toRedo, std::move(record));
}

// With toRedo and an empty redo list, the answer comes from the undo list.
TLXOUndoObject* TLXOUndoStack::LastRecord(bool toRedo) const {
    if (FUndoBreak) return nullptr;
    if (toRedo && !FRedo.empty()) return FRedo.back().get();
    return FUndo.empty() ? nullptr : FUndo.back().get();
}

// An object may be shared by several records. Entering it twice would give it two owners and free
// it twice.
void TLXOUndoStack::AddOwnedObject(platform::TObject* object) {
    if (!object) return;
    for (const auto& o : FOwned)
        if (o.get() == object) return;
    FOwned.emplace_back(object);
}

void TLXOUndoStack::ClearRedo() {
    // Records are freed from the last, so that a record never outlives one
    // that was made after it.
    while (!FRedo.empty()) FRedo.pop_back();
}

// Records go before FOwned because their StackObject points into it. Levels can restart at 1 since
// no record is left to share one. Locks, links and a pending undo break stay.
void TLXOUndoStack::Clear() {
    while (!FUndo.empty()) FUndo.pop_back();
    ClearRedo();
    FOwned.clear();
    FLevel = 1;
    FUseLevel = false;
    FGroupDepth = 0;
}

// An owned object stays while a record in either list names it as StackObject. Trimming and
// ClearRedo do not call this, so objects they leave unused wait for RemoveRecordsOf or Clear.
void TLXOUndoStack::ReleaseUnusedOwned() {
    const auto used = [&](const platform::TObject* o) {
        for (const List* list : {&FUndo, &FRedo})
            for (const auto& r : *list)
                if (r->StackObject == o) return true;
        return false;
    };
    FOwned.erase(
        std::remove_if(FOwned.begin(), FOwned.end(),
                       [&](const std::unique_ptr<platform::TObject>& o) { return !used(o.get()); }),
        FOwned.end());
}

void TLXOUndoStack::RemoveRecordsOf(platform::TObject* source) {
    for (List* list : {&FUndo, &FRedo})
        list->erase(std::remove_if(list->begin(), list->end(),
                                   [&](const std::unique_ptr<TLXOUndoObject>& r) {
                                       return r->Source == source;
                                   }),
                    list->end());
    ReleaseUnusedOwned();
    FLocked.erase(std::remove(FLocked.begin(), FLocked.end(), source), FLocked.end());
    FUseLevel = false;
    Changed();
}

// Push does not ask this, so a lock takes effect only where the recording code checks it first.
bool TLXOUndoStack::IsLocked(platform::TObject* source) const {
    return FLockCount >= 1 || std::find(FLocked.begin(), FLocked.end(), source) != FLocked.end();
}

// Locks of one source do not nest: after two Lock calls a single Unlock releases it. LockAll, in
// contrast, counts.
void TLXOUndoStack::Lock(platform::TObject* source) {
    if (std::find(FLocked.begin(), FLocked.end(), source) == FLocked.end())
        FLocked.push_back(source);
}

void TLXOUndoStack::Unlock(platform::TObject* source) {
    FLocked.erase(std::remove(FLocked.begin(), FLocked.end(), source), FLocked.end());
}

// A source has at most one link, so an existing one is replaced. The returned pointer stays valid
// while other links come and go, because the list holds pointers and not the links themselves.
TLXOUndoManagerLink* TLXOUndoStack::AddLink(platform::TObject* source) {
    RemoveLink(source);
    FLinks.push_back(std::make_unique<TLXOUndoManagerLink>());
    FLinks.back()->Source = source;
    return FLinks.back().get();
}

void TLXOUndoStack::RemoveLink(platform::TObject* source) {
    FLinks.erase(std::remove_if(FLinks.begin(), FLinks.end(),
                                [&](const std::unique_ptr<TLXOUndoManagerLink>& l) {
                                    return l->Source == source;
                                }),
                 FLinks.end());
}

// Only the outermost group opens a level; inner groups join it. With FLevel at 1, records pushed
// in the group get level 2 and are undone together.
void TLXOUndoStack::BeginGroup() {
    if (++FGroupDepth == 1) {
        ++FLevel;
        Changed();
        FUseLevel = true;
    }
}

bool TLXOUndoStack::EndGroup() {
    if (FGroupDepth > 0) --FGroupDepth;
    if (FGroupDepth == 0) {
        FUseLevel = false;
        Changed();
    }
    return FGroupDepth > 0;
}

// Inside a group the call is ignored, as the group's records belong to one step.
void TLXOUndoStack::StartNewStep() {
    if (FGroupDepth == 0) FUndoBreak = true;
}

bool TLXOUndoStack::CanUndo() const {
    for (const auto& r : FUndo)
        if (r->Operation != kUndoOpCheckpoint) return true;
    return false;
}

// A level-0 record counts as a step unless it is a checkpoint; a run of equal nonzero levels
// counts once. Ordinary records with levels 0, 0, 2, 2, 3 give 4 steps.
int32_t TLXOUndoStack::LevelCount() const {
    int32_t steps = 0;
    const TLXOUndoObject* prev = nullptr;
    for (const auto& r : FUndo) {
        if ((r->Operation != kUndoOpCheckpoint && r->Level == 0) ||
            (r->Level != 0 && (!prev || r->Level != prev->Level)))
            ++steps;
        prev = r.get();
    }
    return steps;
}

// Drops whole steps from the oldest end until one more fits. With MaxCount 3 and levels 0, 2, 2, 3
// the first record goes, leaving two steps. MaxCount must be positive, which Push checks; with 0
// the loop would empty the list.
void TLXOUndoStack::TrimToMaxCount() {
    while (!FUndo.empty() && LevelCount() >= MaxCount) {
        const int32_t level = FUndo.front()->Level;
        size_t n = 1;
        if (level != 0)
            while (n < FUndo.size() &&
                   (FUndo[n]->Level == level || FUndo[n]->Operation == kUndoOpCheckpoint))
                ++n;
        else
            while (n < FUndo.size() && FUndo[n]->Operation == kUndoOpCheckpoint &&
                   FUndo[n]->Level == 0)
                ++n;
        FUndo.erase(FUndo.begin(), FUndo.begin() + static_cast<std::ptrdiff_t>(n));
    }
}

void TLXOUndoStack::FreeRecord(TLXOUndoObject* record) {
    if (!record) return;
    List& list = record->IsRedo ? FRedo : FUndo;
    // The search compares addresses only, but IsRedo and Owner are read from the record, so it
    // must still be alive even when no list holds it.
    auto it = std::find_if(list.begin(), list.end(), [&](const std::unique_ptr<TLXOUndoObject>& r) {
        return r.get() == record;
    });
    if (it == list.end()) {
        if (record->Owner == this)
            throw platform::Exception(record->IsRedo ? "Error - Redostack" : "Error - Undostack");
        return;
    }
    list.erase(it);
}

// Applies records from the end of the list, which must not be empty, while they share the last
// one's level. Levels 0, 2, 2 lose both 2s in one call and the 0 in the next. A call made while
// the same flag is set counts as nested and continues the outer step.
bool TLXOUndoStack::ApplyStep(List& list, bool redo) {
    bool& flag = redo ? FWhileRedo : FWhileUndo;
    const bool nested = flag;
    if (!nested) {
        // Marks can remain from a step that ended in an exception before AfterStep, so they are
        // cleared here.
        for (auto& l : FLinks) l->Applied = false;
        ++FLevel;
        FUseLevel = false;
        FApplied = 0;
    }
    flag = true;
    // Resets the flag on an exception too; a nested call puts back true, so the outer step still
    // counts as running.
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{flag, nested};
    const int32_t level = list.back()->Level;
    while (!list.empty() && list.back()->Level == level) {
        // The record leaves the list before it is applied, so Apply may change the lists, and an
        // exception frees it.
        std::unique_ptr<TLXOUndoObject> record = std::move(list.back());
        list.pop_back();
        const bool checkpoint = record->Operation == kUndoOpCheckpoint;
        // An outermost undo discards checkpoints silently. In a redo or a nested call they pass
        // through the link call-backs and are counted, though the base Apply does nothing for
        // them.
        if (!checkpoint || redo || nested) {
            for (auto& l : FLinks)
                if (l->Source == record->Source) {
                    if (BeforeApply) BeforeApply(this, l->Source);
                    if (l->BeforeApply) l->BeforeApply(this, l->Source);
                    l->Applied = true;
                }
            record->Apply();
            ++FApplied;
        }
        // Level 0 groups nothing, so one real record ends the step; checkpoints above it are taken
        // along.
        if (level == 0 && !checkpoint) break;
    }
    return !list.empty();
}

// Runs once per link and step, however many of its records were applied, whereas the before calls
// come for each record. The order is mirrored: the link's own call-back first, then the stack's.
void TLXOUndoStack::AfterStep() {
    for (auto& l : FLinks)
        if (l->Applied) {
            if (l->AfterApply) l->AfterApply(this, l->Source);
            if (AfterApply) AfterApply(this, l->Source);
            l->Applied = false;
        }
}

bool TLXOUndoStack::Undo() {
    if (FUndo.empty()) return false;
    const bool nested = FWhileUndo;
    const bool remain = ApplyStep(FUndo, false);
    // A nested call leaves the closing calls to the outermost one, so listeners see the finished
    // step.
    if (!nested) {
        AfterStep();
        Changed();
    }
    return remain;
}

bool TLXOUndoStack::Redo() {
    if (FRedo.empty()) return false;
    const bool nested = FWhileRedo;
    const bool remain = ApplyStep(FRedo, true);
    if (!nested) AfterStep();
    Changed();
    return remain;
}

}  // namespace richtext
