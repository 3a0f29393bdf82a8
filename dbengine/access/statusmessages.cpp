// The status messages a session sends about its work: statement execution,
// the data-definition and administrative operations on objects, store files,
// grants and settings. Each is a fixed English text sent unforced.
#include "dbengine/access/localsession.h"
#include "dbengine/catalog/configobjects.h"
#include "dbengine/foundation/literals.h"
#include "dbengine/foundation/strutils.h"
#include "dbengine/sql/compiledexpr.h"

namespace dbengine {

namespace {

// The three words of an operation in its start, failure and success texts.
struct TOperationWords {
    // Opens the start text, so it is capitalised and may carry more words, as in "Saving updates
    // for".
    const char* Verb;
    // Stands in the failure text after "The" and before "of the".
    const char* Noun;
    // Follows "was" in the success text.
    const char* Participle;
};

// For a table named Orders, with "table" as its type name, the three texts are "Creating the table
// Orders...", "The creation of the table Orders did not complete" and "The table Orders was
// created successfully". A new operation needs words that fit all three sentences.
constexpr TOperationWords kCreate{"Creating", "creation", "created"};
constexpr TOperationWords kAlter{"Altering", "alteration", "altered"};
constexpr TOperationWords kDrop{"Dropping", "drop", "dropped"};
constexpr TOperationWords kRename{"Renaming", "rename", "renamed"};
constexpr TOperationWords kEmpty{"Emptying", "empty", "emptied"};
constexpr TOperationWords kVerify{"Verifying", "verify", "verified"};
constexpr TOperationWords kOptimize{"Optimizing", "optimization", "optimized"};
constexpr TOperationWords kImport{"Importing", "import", "imported"};
constexpr TOperationWords kExport{"Exporting", "export", "exported"};
// The words may be phrases: "Backing up the" and "was backed up successfully" both still read as
// sentences.
constexpr TOperationWords kBackup{"Backing up", "back up", "backed up"};
constexpr TOperationWords kRestore{"Restoring", "restore", "restored"};
constexpr TOperationWords kMigrate{"Migrating", "migrate", "migrated"};
constexpr TOperationWords kPublish{"Publishing", "publish", "published"};
constexpr TOperationWords kUnpublish{"Unpublishing", "unpublish", "unpublished"};
// The verb and noun name the updates, but the participle refers to the object: a database Sales
// gives "Saving updates for the database Sales..." and later "The database Sales was saved
// successfully".
constexpr TOperationWords kSaveUpdates{"Saving updates for", "updates save", "saved"};
constexpr TOperationWords kLoadUpdates{"Loading updates for", "updates load", "loaded"};
// The three file operations go through FileText, which puts the file's name and its store into the
// sentence.
constexpr TOperationWords kCopyFile{"Copying", "copy", "copied"};
constexpr TOperationWords kRenameFile{"Renaming", "rename", "renamed"};
constexpr TOperationWords kDeleteFile{"Deleting", "deletion", "deleted"};
// Granting and revoking use GrantText, whose sentences name two things: what is granted and what
// it is granted on.
constexpr TOperationWords kGrant{"Granting", "grant", "granted"};
constexpr TOperationWords kRevoke{"Revoking", "revoke", "revoked"};

// The text of an operation on an object, or empty for an unknown kind. The
// detail belongs to the start text only.
std::string ObjectText(int32_t Kind, const TOperationWords& Words, const TBVXConfigObject& Object,
                       const std::string& Detail) {
    // Type and name are asked for at each call, so a message shows what the object is called at
    // that moment.
    const std::string TypeName = Object.GetTypeName();
    const std::string Name = Object.GetName();
    switch (Kind) {
        case BVX_STATUS_STARTED:
            // A detail is joined with a dash: name Orders and detail "checking indexes" give
            // "Orders - checking indexes" before the three dots.
            return FormatText("%s the %s %s...", {Words.Verb, TypeName,
                                                  Detail.empty() ? Name : Name + " - " + Detail});
        case BVX_STATUS_INCOMPLETE:
            return FormatText("The %s of the %s %s did not complete", {Words.Noun, TypeName, Name});
        case BVX_STATUS_DONE:
            return FormatText("The %s %s was %s successfully", {TypeName, Name, Words.Participle});
        default:
            // The empty text is the sign to Send that there is nothing to say.
            return {};
    }
}

// The text of an operation on a file of a store.
std::string FileText(int32_t Kind, const TOperationWords& Words, const TBVXConfigObject& Store,
                     const std::string& FileName) {
    // These describe the store; the file is known by its name alone.
    const std::string TypeName = Store.GetTypeName();
    const std::string Name = Store.GetName();
    switch (Kind) {
        case BVX_STATUS_STARTED:
            // With file a.dat, type name "store" and store Main, copying gives "Copying the file
            // a.dat in the store Main...".
            return FormatText("%s the file %s in the %s %s...",
                              {Words.Verb, FileName, TypeName, Name});
        case BVX_STATUS_INCOMPLETE:
            return FormatText("The %s of the file %s in the %s %s did not complete",
                              {Words.Noun, FileName, TypeName, Name});
        case BVX_STATUS_DONE:
            // The arguments change order here: the file comes first and the participle last, and
            // they must match the placeholders of this sentence.
            return FormatText("The file %s in the %s %s was %s successfully",
                              {FileName, TypeName, Name, Words.Participle});
        default:
            return {};
    }
}

// The text of granting or revoking the Granted kind and name on the Target
// kind and name.
std::string GrantText(int32_t Kind, const TOperationWords& Words, const std::string& GrantedType,
                      const std::string& GrantedName, const TBVXConfigObject& Target) {
    // These describe the target; the granted type and name come ready from the caller, because a
    // privilege has no object to ask.
    const std::string TypeName = Target.GetTypeName();
    const std::string Name = Target.GetName();
    switch (Kind) {
        case BVX_STATUS_STARTED:
            return FormatText("%s the %s %s on the %s %s...",
                              {Words.Verb, GrantedType, GrantedName, TypeName, Name});
        case BVX_STATUS_INCOMPLETE:
            return FormatText("The %s of the %s %s on the %s %s did not complete",
                              {Words.Noun, GrantedType, GrantedName, TypeName, Name});
        case BVX_STATUS_DONE:
            // The participle stands before the target here, as in "The privilege Create was
            // granted successfully on the database Sales".
            return FormatText("The %s %s was %s successfully on the %s %s",
                              {GrantedType, GrantedName, Words.Participle, TypeName, Name});
        default:
            return {};
    }
}

// Sends Text unforced; an empty text (an unknown kind) sends nothing.
void Send(TBVXLocalSessionManager& Session, const std::string& Text) {
    // The one place where unknown kinds are dropped for object, file and grant messages, so the
    // callers need no check of their own.
    if (!Text.empty()) Session.StatusMessage(Text, false);
}

// "The <a> <b> was <c> successfully": the single success texts.
std::string SuccessText(const std::string& A, const std::string& B, const std::string& C) {
    // A and B are usually a type and a name, but ReportSetStatus passes the setting's name first
    // and the word "setting" second.
    return FormatText("The %s %s was %s successfully", {A, B, C});
}

}  // namespace

// ---- statements ----

void TBVXLocalSessionManager::ReportExecutionStatus(int32_t Kind, TBVXCompiledExpr& Expr,
                                                    int32_t RowsAffected, bool WithRows,
                                                    uint32_t Milliseconds, bool WithTime) {
    // A start has no duration, so the time is ignored for it even when WithTime is set.
    const bool Timed = WithTime && Kind != BVX_STATUS_STARTED;
    // The separator of the locale the application runs in now, taken at
    // every statement's end as before (later conversions read it).
    if (Timed) CaptureDecimalSeparator();
    // The text is made only for a listener: without one, or inside a
    // progress run (which drops an unforced message), nothing reads it.
    if (!OnStatusMessage || (Progress && Progress->Nesting != 0)) return;
    // The description is built after the listener test above, so a session nobody listens to does
    // not pay for it.
    std::string Description;
    Expr.GetDescription(Description);
    std::string Seconds;
    // Milliseconds become seconds with a fraction: 1500 gives 1.5, written after the separator was
    // captured above.
    if (Timed) Seconds = FloatToText(static_cast<double>(Milliseconds) / 1000.0);
    const std::string Rows = IntToText(RowsAffected);
    std::string Text;
    switch (Kind) {
        case BVX_STATUS_STARTED:
            Text = FormatText("Executing the %s...", {Description});
            break;
        // Three forms: without time the plain sentence, with time and rows both figures, with time
        // alone the seconds. WithRows has no effect unless WithTime is set, so a row count never
        // appears without a duration.
        case BVX_STATUS_INCOMPLETE:
            if (!WithTime)
                Text = FormatText("The execution of the %s did not complete", {Description});
            else if (WithRows)
                Text = FormatText(
                    "The execution of the %s did not complete, %s rows were affected in %s seconds",
                    {Description, Rows, Seconds});
            else
                Text = FormatText(
                    "The execution of the %s did not complete and was stopped at %s seconds",
                    {Description, Seconds});
            break;
        // The same choice as for a failure, with its own wording.
        case BVX_STATUS_DONE:
            if (!WithTime)
                Text = FormatText("The %s was executed successfully", {Description});
            else if (WithRows)
                Text = FormatText(
                    "The %s was executed successfully, %s rows were affected in %s seconds",
                    {Description, Rows, Seconds});
            else
                Text = FormatText("The %s was executed successfully in %s seconds",
                                  {Description, Seconds});
            break;
        default:
            // An unknown kind leaves without a message, as Send does for the other operations.
            return;
    }
    StatusMessage(Text, false);
}

// ---- operations on objects ----

void TBVXLocalSessionManager::ReportCreateStatus(int32_t Kind, const TBVXConfigObject& Object) {
    // The object operations from here on differ only in their words. They pass an empty detail, so
    // the start text ends with the object's name.
    Send(*this, ObjectText(Kind, kCreate, Object, std::string()));
}

void TBVXLocalSessionManager::ReportDropStatus(int32_t Kind, const TBVXConfigObject& Object) {
    Send(*this, ObjectText(Kind, kDrop, Object, std::string()));
}

// The name is read from the object at each call, so a success sent after the object took its new
// name shows the new one.
void TBVXLocalSessionManager::ReportRenameStatus(int32_t Kind, const TBVXConfigObject& Object) {
    Send(*this, ObjectText(Kind, kRename, Object, std::string()));
}

void TBVXLocalSessionManager::ReportEmptyStatus(int32_t Kind, const TBVXConfigObject& Object) {
    Send(*this, ObjectText(Kind, kEmpty, Object, std::string()));
}

void TBVXLocalSessionManager::ReportOptimizeStatus(int32_t Kind, const TBVXConfigObject& Object) {
    Send(*this, ObjectText(Kind, kOptimize, Object, std::string()));
}

void TBVXLocalSessionManager::ReportImportStatus(int32_t Kind, const TBVXConfigObject& Object) {
    Send(*this, ObjectText(Kind, kImport, Object, std::string()));
}

void TBVXLocalSessionManager::ReportExportStatus(int32_t Kind, const TBVXConfigObject& Object) {
    Send(*this, ObjectText(Kind, kExport, Object, std::string()));
}

void TBVXLocalSessionManager::ReportBackupStatus(int32_t Kind, const TBVXConfigObject& Object) {
    Send(*this, ObjectText(Kind, kBackup, Object, std::string()));
}

void TBVXLocalSessionManager::ReportRestoreStatus(int32_t Kind, const TBVXConfigObject& Object) {
    Send(*this, ObjectText(Kind, kRestore, Object, std::string()));
}

void TBVXLocalSessionManager::ReportMigrateStatus(int32_t Kind, const TBVXConfigObject& Object) {
    Send(*this, ObjectText(Kind, kMigrate, Object, std::string()));
}

void TBVXLocalSessionManager::ReportPublishStatus(int32_t Kind, const TBVXConfigObject& Object) {
    Send(*this, ObjectText(Kind, kPublish, Object, std::string()));
}

void TBVXLocalSessionManager::ReportUnpublishStatus(int32_t Kind, const TBVXConfigObject& Object) {
    Send(*this, ObjectText(Kind, kUnpublish, Object, std::string()));
}

// The object named is the one whose updates are saved, not the file or store they go to.
void TBVXLocalSessionManager::ReportSaveUpdatesStatus(int32_t Kind,
                                                      const TBVXConfigObject& Object) {
    Send(*this, ObjectText(Kind, kSaveUpdates, Object, std::string()));
}

void TBVXLocalSessionManager::ReportLoadUpdatesStatus(int32_t Kind,
                                                      const TBVXConfigObject& Object) {
    Send(*this, ObjectText(Kind, kLoadUpdates, Object, std::string()));
}

// The detail tells what is being altered and shows in the start text; passing it with another kind
// changes nothing.
void TBVXLocalSessionManager::ReportAlterStatus(int32_t Kind, const TBVXConfigObject& Object,
                                                const std::string& Detail) {
    Send(*this, ObjectText(Kind, kAlter, Object, Detail));
}

// Stage takes the same values as Kind elsewhere. Repeated start messages with different details
// can show how far the verification has come.
void TBVXLocalSessionManager::ReportVerifyStatus(int32_t Stage, const TBVXConfigObject& Object,
                                                 const std::string& Detail) {
    Send(*this, ObjectText(Stage, kVerify, Object, Detail));
}

// ---- store files ----

void TBVXLocalSessionManager::ReportCopyFileStatus(int32_t Kind, const TBVXConfigObject& Store,
                                                   const std::string& FileName) {
    // CopyStoreFile passes the source store and source file in all three messages, so the target
    // is not named.
    Send(*this, FileText(Kind, kCopyFile, Store, FileName));
}

void TBVXLocalSessionManager::ReportRenameFileStatus(int32_t Kind, const TBVXConfigObject& Store,
                                                     const std::string& FileName) {
    // RenameStoreFile passes the old file name throughout, so even the success text names the file
    // as it was before.
    Send(*this, FileText(Kind, kRenameFile, Store, FileName));
}

void TBVXLocalSessionManager::ReportDeleteFileStatus(int32_t Kind, const TBVXConfigObject& Store,
                                                     const std::string& FileName) {
    // Works from the name alone, so it can still report the file after it has been deleted.
    Send(*this, FileText(Kind, kDeleteFile, Store, FileName));
}

// ---- grants ----

void TBVXLocalSessionManager::ReportGrantPrivilegeStatus(int32_t Kind,
                                                         const TBVXConfigObject& Object,
                                                         const std::string& PrivilegeName) {
    // The fixed word "privilege" takes the place of a type name, and the object is the target of
    // the grant.
    Send(*this, GrantText(Kind, kGrant, "privilege", PrivilegeName, Object));
}

void TBVXLocalSessionManager::ReportRevokePrivilegeStatus(int32_t Kind,
                                                          const TBVXConfigObject& Object,
                                                          const std::string& PrivilegeName) {
    Send(*this, GrantText(Kind, kRevoke, "privilege", PrivilegeName, Object));
}

// The user is the target and the role is what is granted, so the two change places in the call: a
// role Clerks and a user Guest give a text about Clerks on Guest.
void TBVXLocalSessionManager::ReportGrantRoleStatus(int32_t Kind, const TBVXConfigObject& User,
                                                    const TBVXConfigObject& Role) {
    Send(*this, GrantText(Kind, kGrant, Role.GetTypeName(), Role.GetName(), User));
}

// As with the grant, the role comes first in the sentence although it is the last parameter.
void TBVXLocalSessionManager::ReportRevokeRoleStatus(int32_t Kind, const TBVXConfigObject& User,
                                                     const TBVXConfigObject& Role) {
    Send(*this, GrantText(Kind, kRevoke, Role.GetTypeName(), Role.GetName(), User));
}

// ---- single success messages ----

void TBVXLocalSessionManager::ReportSetStatus(const std::string& Setting) {
    // Sent without going through Send, since this sentence is never empty. ApplySetting calls it
    // once the setting has been taken.
    StatusMessage(SuccessText(Setting, "setting", "set"), false);
}

// Takes no kind: enabling has no start or failure text here, so it is to be called after the
// change has succeeded.
void TBVXLocalSessionManager::ReportEnabledStatus(const TBVXConfigObject& Object) {
    StatusMessage(SuccessText(Object.GetTypeName(), Object.GetName(), "enabled"), false);
}

void TBVXLocalSessionManager::ReportDisabledStatus(const TBVXConfigObject& Object) {
    StatusMessage(SuccessText(Object.GetTypeName(), Object.GetName(), "disabled"), false);
}

// Gives a label for use in other texts and sends nothing itself.
std::string TBVXLocalSessionManager::FixedText(bool Fixed) {
    return Fixed ? "Fixed" : "Not Fixed";
}

}  // namespace dbengine
