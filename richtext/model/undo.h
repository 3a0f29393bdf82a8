// Undo: the general undo stack with its records, levels, groups, locks and
// links, and the document's record that restores paragraphs, tables, whole
// blocks and the caret.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/classes.h"
#include "platform/system/streams.h"
#include "richtext/model/paragraph.h"

namespace richtext {

class TLXOUndoStack;
class TLXOUndoObject;
class TLXORTFDataCollection;
class TLXORTFStyleElement;

// Record operations (captions by GetCaption).
constexpr uint8_t kUndoOpChange = 0;
constexpr uint8_t kUndoOpCheckpoint = 1;  // never applied, not a step of its own
constexpr uint8_t kUndoOpDeletion = 3;
constexpr uint8_t kUndoOpInput = 4;
constexpr uint8_t kUndoOpText = 5;
constexpr uint8_t kUndoOpValue = 6;
constexpr uint8_t kUndoOpStream = 7;
constexpr uint8_t kUndoOpSetPosition = 8;

// The document's record kinds.
constexpr int32_t kUndoKindCaret = 1;
constexpr int32_t kUndoKindParText = 2;
constexpr int32_t kUndoKindBlock = 3;
constexpr int32_t kUndoKindParWithChildren = 4;
constexpr int32_t kUndoKindAttributes = 5;
constexpr int32_t kUndoKindState = 6;
constexpr int32_t kUndoKindStyleNumber = 7;
constexpr int32_t kUndoKindStyle = 8;
constexpr int32_t kUndoKindInserted = 9;
constexpr int32_t kUndoKindDeleted = 10;
constexpr int32_t kUndoKindTextObject = 11;
constexpr int32_t kUndoKindExchanged = 12;

using TLXOUndoActionEvent =
    std::function<void(TLXOUndoStack* stack, platform::TObject* source, TLXOUndoObject*& record)>;
using TLXOApplyStringUndoEvent =
    std::function<void(TLXOUndoStack* stack, platform::TObject* source, TLXOUndoObject*& record,
                       int32_t id, const std::string& value)>;
using TLXOApplyIntegerUndoEvent =
    std::function<void(TLXOUndoStack* stack, platform::TObject* source, TLXOUndoObject*& record,
                       int32_t id, int32_t value)>;
using TLXOApplyStreamUndoEvent =
    std::function<void(TLXOUndoStack* stack, platform::TObject* source, TLXOUndoObject*& record,
                       int32_t id, platform::TMemoryStream* value)>;
using TLXOUndoManagerNotifyEvent =
    std::function<void(platform::TObject* sender, platform::TObject* source)>;
// Asked first when a record is applied; clearing Record consumes it.
using TLXOUndoApplyHandler =
    std::function<void(TLXOUndoStack* stack, TLXOUndoObject* self, TLXOUndoObject*& record)>;
using TLXOUndoLinkCallback = std::function<void(TLXOUndoStack* stack, platform::TObject* source)>;

// A record.
//
// Ownership: its stack owns it while it is listed; records leave the lists
// only through the stack (FreeRecord), which reports a record it does not
// list. Freeing a record frees its owned object and stream; Source, Element
// and StackObject are only referred to (the stack owns StackObject).
// Threading: as its stack: the user-interface thread.
// Failures: Apply passes on what the handler and the stack's events raise.
class TLXOUndoObject : public platform::TObject {
  public:
    TLXOUndoObject() = default;
    ~TLXOUndoObject() override = default;
    // Virtual operations in slot order.
    virtual std::string GetCaption() const;
    virtual void Apply();
    // True when no undo break is pending and Other has the same operation,
    // element, source, ID and class name.
    virtual bool CanMerge(const TLXOUndoObject* other) const;
    virtual std::string RecordClassName() const { return "TLXOUndoObject"; }

    TLXOUndoStack* Owner = nullptr;
    int32_t Level = 0;
    bool IsRedo = false;
    platform::TObject* Source = nullptr;
    platform::TObject* Element = nullptr;
    int32_t ID = 0;
    uint8_t Operation = kUndoOpChange;
    std::string Text;
    int32_t Value = 0;
    std::unique_ptr<platform::TMemoryStream> Stream;
    std::unique_ptr<platform::TObject> OwnedObject;
    // A shared object the stack owns; freed with the stack.
    platform::TObject* StackObject = nullptr;
    TLXOUndoApplyHandler ApplyHandler;
};

// One linked source (document) and its call-backs.
struct TLXOUndoManagerLink {
    platform::TObject* Source = nullptr;
    TLXOUndoLinkCallback BeforeApply;
    TLXOUndoLinkCallback AfterApply;
    bool Applied = false;
};

// The undo manager: two record lists (oldest first), levels that group
// records into steps, groups opened by callers, per-source locks, links and
// a step limit. Its locks are per-source recording locks, not thread locks.
//
// Ownership: owns its records, links and owned objects; the linked and
// locked sources are only referred to. A document owns its own stack; a
// shared stack belongs to whoever made it.
// Threading: used on the user-interface thread only.
// Failures: FreeRecord raises platform::Exception "Error - Undostack" ("Error
// - Redostack") for a record of this stack that no list holds; Undo and Redo
// pass on what applying a record raises (the record is already freed).
class TLXOUndoStack : public platform::TComponent {
  public:
    explicit TLXOUndoStack(platform::TComponent* owner);
    ~TLXOUndoStack() override;
    std::string ClassName() const override { return "TLXOUndoStack"; }

    // Virtual operations in slot order.
    virtual void Changed();
    // Appends Record (the stack takes it); false for nil.
    virtual bool Push(bool toRedo, std::unique_ptr<TLXOUndoObject> record);
    // Apply one step; answer whether records remain in that list.
    virtual bool Undo();
    virtual bool Redo();

    // Frees the new record when the last one can merge it, else Push.
    bool PushOrMerge(bool toRedo, std::unique_ptr<TLXOUndoObject> record);
    // Nil while an undo break is pending.
    TLXOUndoObject* LastRecord(bool toRedo) const;
    void Clear();
    void RemoveRecordsOf(platform::TObject* source);
    bool IsLocked(platform::TObject* source) const;
    void Lock(platform::TObject* source);
    void Unlock(platform::TObject* source);
    void LockAll() { ++FLockCount; }
    void UnlockAll() {
        if (FLockCount > 0) --FLockCount;
    }
    bool GenerallyLocked() const { return FLockCount > 0; }
    TLXOUndoManagerLink* AddLink(platform::TObject* source);
    void RemoveLink(platform::TObject* source);
    void BeginGroup();
    bool EndGroup();
    bool GroupOpen() const { return FGroupDepth > 0; }
    void SetUndoBreak() { FUndoBreak = true; }
    bool UndoBreak() const { return FUndoBreak; }
    void StartNewStep();
    bool CanUndo() const;
    bool CanRedo() const { return !FRedo.empty(); }
    int32_t LevelCount() const;
    bool Undoing() const { return FWhileUndo; }
    bool Redoing() const { return FWhileRedo; }
    // The records the last outermost Undo or Redo applied.
    int32_t AppliedInLastStep() const { return FApplied; }
    int32_t CurrentLevel() const { return FLevel; }
    // Frees every redo record.
    void ClearRedo();
    // Takes Record out of its list and frees it; raises "Error -
    // Undostack" ("Error - Redostack" for a redo record) when the record
    // names this stack as its owner but no list holds it (the caller keeps
    // it then).
    void FreeRecord(TLXOUndoObject* record);
    // Joins Object to the owned objects once (freed with the stack).
    void AddOwnedObject(platform::TObject* object);

    int32_t UndoCount() const { return static_cast<int32_t>(FUndo.size()); }
    int32_t RedoCount() const { return static_cast<int32_t>(FRedo.size()); }
    TLXOUndoObject* UndoRecord(int32_t i) const { return FUndo[static_cast<size_t>(i)].get(); }
    TLXOUndoObject* RedoRecord(int32_t i) const { return FRedo[static_cast<size_t>(i)].get(); }

    int32_t MaxCount = -1;
    TLXOUndoActionEvent OnTakeSnapshot;
    TLXOUndoActionEvent OnApplyUndoAction;
    platform::TNotifyEvent OnChange;
    TLXOApplyStringUndoEvent OnUndoStringAction;
    TLXOApplyIntegerUndoEvent OnUndoIntegerAction;
    TLXOApplyStreamUndoEvent OnUndoStreamAction;
    TLXOUndoManagerNotifyEvent BeforeApply;
    TLXOUndoManagerNotifyEvent AfterApply;

  protected:
    void Loaded() override;

  private:
    using List = std::vector<std::unique_ptr<TLXOUndoObject>>;
    // Applies the step at the end of List; Undo and Redo differ only in
    // their flag and how they treat checkpoints.
    bool ApplyStep(List& list, bool redo);
    // The after-apply calls of every link that a step applied.
    void AfterStep();
    void TrimToMaxCount();
    void ReleaseUnusedOwned();

    List FUndo;
    List FRedo;
    std::vector<std::unique_ptr<TLXOUndoManagerLink>> FLinks;
    std::vector<std::unique_ptr<platform::TObject>> FOwned;
    std::vector<platform::TObject*> FLocked;
    int32_t FLockCount = 0;
    int32_t FLevel = 1;
    bool FUseLevel = false;
    int32_t FGroupDepth = 0;
    bool FUndoBreak = false;
    bool FWhileUndo = false;
    bool FWhileRedo = false;
    int32_t FApplied = 0;
};

// The document's record: copies of what a change is about to destroy, found
// again by block id and tree position when applied.
//
// Ownership: owns its paragraph copies (DataPar, DataTree) and StyleData;
// the document and Destination are only referred to.
// Threading: as the document: the user-interface thread.
// Failures: raises nothing of its own; a block or style no longer found
// makes Apply do nothing.
class TLettrixUndoObject : public TLXOUndoObject {
  public:
    explicit TLettrixUndoObject(TLXORTFDataCollection* document);
    ~TLettrixUndoObject() override;
    std::string RecordClassName() const override { return "TLettrixUndoObject"; }
    // Never merges: coalescing happens before a record exists.
    bool CanMerge(const TLXOUndoObject*) const override { return false; }
    void Apply() override;
    // A free copy of Par for a record: attributes, style, section, type,
    // state without the cursor's bits, layout width; text and a copy of the
    // children (cursor bits cleared) as asked.
    static TParagraph* CopyForRecord(const TParagraph* par, bool withText, bool withChildren);
    // As CopyForRecord with text, but only the characters from From on.
    static TParagraph* CopyTailForRecord(const TParagraph* par, int32_t from);

    TLXORTFDataCollection* Document;
    // The copy of the paragraph (kinds 2, 4, 5, 6, 7, 10) or the chain of
    // top-level copies (kind 3); owned.
    TParagraph* DataPar = nullptr;
    TParagraph* DataTree = nullptr;
    uint32_t SectionID = 0;
    int32_t StyleNumber = 0;
    // Only compared, never followed: where coalescing applies.
    TParagraph* Destination = nullptr;
    uint32_t BlockID = 0;
    int32_t CaretPos = -1;
    // Kind 2 of a split or a join (-1 otherwise): the change left the
    // paragraph's first KeptPrefix characters as they were, so DataPar holds
    // only the characters from there on and applying keeps the paragraph's
    // own first KeptPrefix characters.
    int32_t KeptPrefix = -1;
    int32_t Kind = 0;
    int32_t CaptionKind = 0;
    int32_t FirstLevelNr = 0;
    int32_t SecondLevelNr = 0;
    int32_t ChildNr = 0;
    TParagraphState State;
    uint8_t ParType = 0;
    int32_t MinWidth = 0, NaturalWidth = 0, MeasuredWidth = 0, LayoutWidth = 0;

    // Kind 8 (made by callers, never by the recorder): a copy of a style's
    // attributes and tabs, and the style they go back to, found again by
    // its ID in the style sheet or, for a numbering style, the numbering
    // styles.
    static std::unique_ptr<TLettrixUndoObject> MakeStyleRecord(TLXORTFDataCollection* document,
                                                               const TLXORTFStyleElement* style);
    std::unique_ptr<TLXOTextStyle> StyleData;
    int32_t StyleID = 0;
    bool StyleIsNumbering = false;

  private:
    void ApplyStyle();
    // Kind 2 with a kept prefix: Par's first KeptPrefix characters and the
    // recorded ones after them.
    void RestoreTail(TParagraph* par) const;
};

}  // namespace richtext
