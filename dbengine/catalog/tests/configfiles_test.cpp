// Tests of the configuration and catalog files: the bytes on disk, the header
// checks, damaged files, the read and update brackets between sessions and
// processes, failed and interrupted saves.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "dbengine/catalog/catalog.h"
#include "dbengine/catalog/tests/configfiles_doubles.h"
#include "tests/support/dbengine_catalog_doubles.h"
#include "tests/support/killed_writer.h"

namespace dbengine::testing {
namespace configfiles_test {
namespace {

const std::string kFile = "BVXConfig.BVXCfg";
// A full message is this prefix, one of the reasons below and a closing parenthesis, which each
// comparison adds itself; the reasons are therefore kept without it.
const std::string kPrefix = "There is an error in the metadata for the configuration BVXConfig (";
const char* const kEncryptionStatus =
    "The encryption status does not match the encryption status in the configuration or catalog";
const char* const kPassword =
    "The encryption password does not match the default or current engine encryption password, "
    "which may be caused by the character set not matching the character set in use by the "
    "engine";
const char* const kCharacterSet =
    "The character set does not match the character set in use by the engine";
const char* const kSignature =
    "The signature does not match the default or current engine signature";
const char* const kBodyLength = "The body length does not match the file";

// The body a root's image gives: the image and zeros to a multiple of 8.
std::vector<uint8_t> PaddedImage(TBVXConfigObject& Root) {
    // The result is compared byte for byte with what a save writes, so the image version is set
    // before the image is taken. For a root that is not a TBVXConfig, such as the catalog, the
    // cast gives null and the step is skipped. Note that this changes the root passed in.
    if (auto* Config = dynamic_cast<TBVXConfig*>(&Root))
        Config->SetVersion(BVX_CONFIG_IMAGE_VERSION);
    TBVXMemoryStream Image;
    Root.SaveToStream(Image, false);
    std::vector<uint8_t> Bytes(Image.Memory, Image.Memory + Image.Size());
    // Rounds up to the next multiple of 8 and leaves exact multiples alone: 13 bytes give (13 + 7)
    // / 8 * 8 = 16, and 16 bytes stay 16.
    Bytes.resize((Bytes.size() + 7) / 8 * 8, 0);
    return Bytes;
}

// Sets LastID in one update of the session and ends it.
template <class TSession>
void UpdateLastID(TSession& Session, int32_t Value) {
    Session.Manager.BeginUpdate();
    // Storing the field alone reports no change, so EndUpdate would write nothing. NextID then
    // makes the last step and marks the configuration modified: for Value 10 the field goes to 9
    // and NextID brings it to 10.
    Session.Config.LastID = Value - 1;
    Session.Config.NextID();
    Session.Manager.EndUpdate();
}

TEST(ConfigFileLayout, NewPlainCatalogIsHeaderAndPaddedBody) {
    TBVXMemoryFileManager Files(nullptr);
    TLockTestConfig Config;
    TTestCatalog Catalog(&Config);
    Catalog.Name = "Books";
    Catalog.LastID = 41;
    TTestLockManager Locks(&Catalog, &Files);
    Locks.SetLockFileName("BVXDatabase.BVXLck");
    Locks.Activate();
    TTestRootFile Manager(&Catalog, &Files, &Locks, "", false);
    Manager.InitializeHeader();
    Manager.FileName = "BVXDatabase.BVXCat";
    Manager.BackupFileName = "BVXDatabase.BVXCat.Old";
    // Taken before Open, so the expected body comes from the object in memory and not from
    // anything the manager has written.
    const std::vector<uint8_t> Body = PaddedImage(Catalog);
    Manager.Open();

    const std::vector<uint8_t> Bytes = FileBytes(Files, "BVXDatabase.BVXCat");
    ASSERT_EQ(Bytes.size(), 56 + Body.size());
    // Starting from zeros also checks the fields that are not put below: bytes 16 to 20, the four
    // bytes at 41 and the tail from 49 to 55 must all be zero in a plain new file.
    std::vector<uint8_t> Header(56, 0);
    const auto Put = [&](size_t At, const std::vector<uint8_t>& Part) {
        std::copy(Part.begin(), Part.end(), Header.begin() + static_cast<std::ptrdiff_t>(At));
    };
    Put(0, DigestBytes("site-signature"));
    Put(21, DigestBytes("site-password"));  // carried also by a plain file
    Put(37, Int32Bytes(1));
    Put(45, Int32Bytes(static_cast<int32_t>(Body.size())));
    EXPECT_EQ(std::vector<uint8_t>(Bytes.begin(), Bytes.begin() + 56), Header);
    EXPECT_EQ(std::vector<uint8_t>(Bytes.begin() + 56, Bytes.end()), Body);
    EXPECT_EQ(Manager.ChangeCounter, 1);
    EXPECT_EQ(Manager.BodyLength, static_cast<int32_t>(Body.size()));
    // The body buffer is emptied once the file is written; the image is not kept a second time in
    // memory.
    EXPECT_EQ(Manager.BodyStream->Size(), 0);
}

TEST(ConfigFileLayout, ConfigurationIsEncipheredHeaderIncluded) {
    TBVXMemoryFileManager Files(nullptr);
    TConfigSession<> Session(&Files, "");
    Session.Config.LastID = 77;
    const std::vector<uint8_t> Body = PaddedImage(Session.Config);
    Session.Manager.Open();

    const std::vector<uint8_t> Bytes = FileBytes(Files, kFile);
    ASSERT_EQ(Bytes.size(), 56 + Body.size());
    // Header and body are deciphered by separate calls, here from 0 and below from 56, so each
    // part must be readable without the other. Both lengths are multiples of 8.
    const std::vector<uint8_t> Header = Deciphered(Bytes, 0, 56, "site-password");
    EXPECT_EQ(std::vector<uint8_t>(Header.begin(), Header.begin() + 16),
              DigestBytes("site-signature"));
    EXPECT_EQ(Int32At(Header, 16), 0);
    // The encryption mark. It is 1 here and 0 in a plain file, where the test above finds a zero
    // at the same offset.
    EXPECT_EQ(Header[20], 1);
    EXPECT_EQ(std::vector<uint8_t>(Header.begin() + 21, Header.begin() + 37),
              DigestBytes("site-password"));
    EXPECT_EQ(Int32At(Header, 37), 1);
    // This field is nonzero only while a save is unfinished, as the tests of interrupted saves
    // rely on; a completed save must leave zero.
    EXPECT_EQ(Int32At(Header, 41), 0);
    EXPECT_EQ(Int32At(Header, 45), static_cast<int32_t>(Body.size()));
    EXPECT_EQ(std::vector<uint8_t>(Header.begin() + 49, Header.end()), std::vector<uint8_t>(7, 0));
    // Nothing is stored in plain: neither digest nor the image.
    EXPECT_NE(std::vector<uint8_t>(Bytes.begin(), Bytes.begin() + 16),
              DigestBytes("site-signature"));
    EXPECT_NE(std::vector<uint8_t>(Bytes.begin() + 56, Bytes.end()), Body);
    EXPECT_EQ(Deciphered(Bytes, 56, Body.size(), "site-password"), Body);
}

TEST(ConfigFileLayout, CounterMovesWithEverySaveAndWraps) {
    TBVXMemoryFileManager Files(nullptr);
    TConfigSession<> Session(&Files, "", false);
    Session.Manager.Open();
    UpdateLastID(Session, 10);
    EXPECT_EQ(Int32At(FileBytes(Files, kFile), 37), 2);
    // An update that changes nothing writes nothing.
    Session.Manager.BeginUpdate();
    Session.Manager.EndUpdate();
    EXPECT_EQ(Int32At(FileBytes(Files, kFile), 37), 2);
    // The largest Int32, written straight into the file, which is possible because this session
    // does not encipher. The session itself last saw counter 2, so ending at 1 shows both that the
    // update starts from the file's counter and that the step wraps to 1 instead of overflowing.
    PatchFile(Files, kFile, 37, Int32Bytes(2147483647));
    UpdateLastID(Session, 11);
    EXPECT_EQ(Int32At(FileBytes(Files, kFile), 37), 1);
}

TEST(ConfigFileLayout, AnyCounterInTheFileIsReadAndMovesToAPositiveOne) {
    // A plain increment would give 1, 0 and -2147483646 for these values. The save has to end at 1
    // in each case, so that a file once saved carries a positive counter again.
    for (const int32_t Counter : {0, -1, -2147483647}) {
        TBVXMemoryFileManager Files(nullptr);
        {
            TConfigSession<> Writer(&Files, "", false);
            Writer.Config.LastID = 222;
            Writer.Manager.Open();
        }
        PatchFile(Files, kFile, 37, Int32Bytes(Counter));
        TConfigSession<> Reader(&Files, "", false);
        Reader.Manager.Open();
        EXPECT_EQ(Reader.Config.LastID, 222) << Counter;
        UpdateLastID(Reader, 223);
        EXPECT_EQ(Int32At(FileBytes(Files, kFile), 37), 1) << Counter;
        // A third session without any earlier state proves that the update reached the file and
        // not just the memory of the session that made it.
        TConfigSession<> Again(&Files, "", false);
        Again.Manager.Open();
        EXPECT_EQ(Again.Config.LastID, 223) << Counter;
    }
}

TEST(ConfigFileLayout, FailedFirstReadIsTriedAgain) {
    TBVXMemoryFileManager Files(nullptr);
    {
        TConfigSession<> Writer(&Files, "", false);
        Writer.Config.LastID = 333;
        Writer.Manager.Open();
    }
    const std::vector<uint8_t> Good = FileBytes(Files, kFile);
    // The first four bytes of the body become 2147483647 in little-endian order, while the header
    // stays intact. The reader therefore passes the header checks and fails while loading the
    // image.
    PatchFile(Files, kFile, 56, {0xFF, 0xFF, 0xFF, 0x7F});
    TConfigSession<> Reader(&Files, "", false);
    EXPECT_THROW(Reader.Manager.Open(), EBVXException);
    // The whole file is put back, including its old change counter. The second Open on the same
    // manager must read it all the same, so a failed read may not be remembered as a counter
    // already seen.
    PatchFile(Files, kFile, 0, Good);
    Reader.Manager.Open();
    EXPECT_EQ(Reader.Config.LastID, 333);
}

// ---- header checks ----

struct THeaderCase {
    const char* Name;
    int64_t PatchAt;  // -1: no patch
    uint8_t PatchByte;
    const char* ReaderSignature;
    const char* Expected;  // nullptr: opens
};

class ConfigFileHeaderChecks : public ::testing::TestWithParam<THeaderCase> {};

TEST_P(ConfigFileHeaderChecks, PlainFileIsCheckedInOrder) {
    const THeaderCase& Case = GetParam();
    TBVXMemoryFileManager Files(nullptr);
    {
        TConfigSession<> Writer(&Files, "", false);
        // The file carries the default signature, which a reader accepts whatever its own setting
        // is, as the first case shows. The signature is set before InitializeHeader so that the
        // header is built from it.
        Writer.Manager.Signature = kDefaultSignature;
        Writer.Manager.InitializeHeader();
        Writer.Config.LastID = 500;
        Writer.Manager.Open();
    }
    if (Case.PatchAt >= 0) PatchFile(Files, kFile, Case.PatchAt, {Case.PatchByte});
    TConfigSession<> Reader(&Files, "", false);
    // The value of an untouched reader, kept to show after a refusal that no part of the file's
    // image reached the configuration.
    const int32_t Fresh = Reader.Config.LastID;
    Reader.Manager.Signature = Case.ReaderSignature;
    if (!Case.Expected) {
        Reader.Manager.Open();
        EXPECT_EQ(Reader.Config.LastID, 500);
        return;
    }
    try {
        Reader.Manager.Open();
        FAIL() << "the header was taken";
    } catch (const EBVXException& Error) {
        EXPECT_EQ(Error.ErrorCode, 100);
        EXPECT_EQ(Error.ErrorMsg, kPrefix + Case.Expected + ")");
    }
    EXPECT_EQ(Reader.Config.LastID, Fresh);  // nothing loaded
}

// Apart from the first case, each one changes a single header byte: 20 is the encryption mark, 16
// the low byte of the character set field and 3 lies inside the signature digest. The first case
// patches nothing and only gives the reader another signature.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigFileHeaderChecks,
    ::testing::Values(THeaderCase{"DefaultSignatureOpensUnderOtherSetting", -1, 0,
                                  "changed-signature", nullptr},
                      THeaderCase{"EncryptedByteOnPlainReader", 20, 1, "x", kEncryptionStatus},
                      THeaderCase{"CharacterSetMark", 16, 1, "x", kCharacterSet},
                      THeaderCase{"CharacterSetBeforeSignature", 16, 2, "x", kCharacterSet},
                      THeaderCase{"OtherSignature", 3, 0x5A, "x", kSignature}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ConfigFileHeader, CurrentSignatureOpensAsWellAsDefault) {
    TBVXMemoryFileManager Files(nullptr);
    {
        TConfigSession<> Writer(&Files, "");
        Writer.Manager.Signature = "site-signature";
        Writer.Config.LastID = 9;
        Writer.Manager.Open();
    }
    TConfigSession<> Reader(&Files, "");
    Reader.Manager.Open();
    EXPECT_EQ(Reader.Config.LastID, 9);
    TConfigSession<> Other(&Files, "");
    // Only the signature differs from the writer's. The password still matches, so the header
    // deciphers properly and the refusal has to name the signature and not the cipher.
    Other.Manager.Signature = "yet-another";
    try {
        Other.Manager.Open();
        FAIL() << "a foreign signature was taken";
    } catch (const EBVXException& Error) {
        EXPECT_EQ(Error.ErrorCode, 100);
        EXPECT_EQ(Error.ErrorMsg, kPrefix + kSignature + ")");
    }
}

// Through the wrong cipher setting the bytes decide which check fails first.
struct TCipherCase {
    const char* Name;
    bool WriterEncrypts;
    bool ReaderEncrypts;
    const char* ReaderPassword;
};

class ConfigFileCipherMismatch : public ::testing::TestWithParam<TCipherCase> {};

TEST_P(ConfigFileCipherMismatch, IsRefusedByAHeaderCheck) {
    const TCipherCase& Case = GetParam();
    TBVXMemoryFileManager Files(nullptr);
    {
        TConfigSession<> Writer(&Files, "", Case.WriterEncrypts);
        Writer.Config.LastID = 31;
        Writer.Manager.Open();
    }
    TConfigSession<> Reader(&Files, "", Case.ReaderEncrypts);
    const int32_t Fresh = Reader.Config.LastID;
    // The password's digest is part of the header, so the header is set up again once the password
    // has been changed.
    Reader.Manager.Password = Case.ReaderPassword;
    Reader.Manager.InitializeHeader();
    try {
        Reader.Manager.Open();
        FAIL() << "the file was taken";
    } catch (const EBVXException& Error) {
        EXPECT_EQ(Error.ErrorCode, 100);
        // Any of these four reasons will do, since the wrongly read bytes decide which one comes
        // first. The body length is left out on purpose: the refusal must come before that field
        // is believed.
        const std::vector<std::string> Texts = {kEncryptionStatus, kPassword, kCharacterSet,
                                                kSignature};
        EXPECT_NE(std::find_if(Texts.begin(), Texts.end(),
                               [&](const std::string& Text) {
                                   return Error.ErrorMsg == kPrefix + Text + ")";
                               }),
                  Texts.end())
            << Error.ErrorMsg;
    }
    EXPECT_EQ(Reader.Config.LastID, Fresh);
}

// The three ways a cipher setting can be wrong: deciphering with another key, reading enciphered
// bytes as they are, and deciphering bytes that were stored plain.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigFileCipherMismatch,
    ::testing::Values(TCipherCase{"OtherPassword", true, true, "other-password"},
                      TCipherCase{"EncipheredReadPlain", true, false, "site-password"},
                      TCipherCase{"PlainReadEnciphered", false, true, "site-password"}),
    [](const auto& Info) { return std::string(Info.param.Name); });

// ---- damaged files ----

struct TDamageCase {
    const char* Name;
    int64_t At;  // negative: from the end of the file
    std::vector<uint8_t> Bytes;
    const char* Expected;  // nullptr: any error 100
};

class ConfigFileDamage : public ::testing::TestWithParam<TDamageCase> {};

TEST_P(ConfigFileDamage, RaisesMetadataErrorAndLoadsNothing) {
    const TDamageCase& Case = GetParam();
    TBVXMemoryFileManager Files(nullptr);
    {
        TConfigSession<> Writer(&Files, "", false);
        Writer.Config.LastID = 64;
        Writer.Manager.Open();
    }
    const int64_t Size = static_cast<int64_t>(FileBytes(Files, kFile).size());
    // A negative offset counts back from the end: in a file of 120 bytes, -4 patches from 116. The
    // size is taken after the writer has closed its scope and the file is complete.
    PatchFile(Files, kFile, Case.At < 0 ? Size + Case.At : Case.At, Case.Bytes);
    TConfigSession<> Reader(&Files, "", false);
    const int32_t Fresh = Reader.Config.LastID;
    try {
        Reader.Manager.Open();
        FAIL() << "the damaged file was taken";
    } catch (const EBVXException& Error) {
        EXPECT_EQ(Error.ErrorCode, 100) << Error.ErrorMsg;
        if (Case.Expected) {
            EXPECT_EQ(Error.ErrorMsg, kPrefix + Case.Expected + ")");
        }
    }
    EXPECT_EQ(Reader.Config.LastID, Fresh);
    // A refused file must not leave a half-read body in the buffer for the next read to pick up.
    EXPECT_EQ(Reader.Manager.BodyStream->Size(), 0);
}

// Each length breaks one rule: -8 is a multiple of 8 but negative, 12 is positive but no multiple
// of 8, and 2147483640 is a positive multiple of 8 that exceeds the file. Adding the 56 header
// bytes to the last one passes the Int32 range, so a sum in 32 bits would wrap below zero.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigFileDamage,
    ::testing::Values(TDamageCase{"NegativeBodyLength", 45, Int32Bytes(-8), kBodyLength},
                      TDamageCase{"BodyLengthNotMultipleOf8", 45, Int32Bytes(12), kBodyLength},
                      TDamageCase{"BodyLengthBeyondFile", 45, Int32Bytes(2147483640), kBodyLength},
                      TDamageCase{"VersionAboveEngine", 56, {0xFF, 0xFF, 0xFF, 0x7F}, nullptr}),
    [](const auto& Info) { return std::string(Info.param.Name); });

TEST(ConfigFileDamage, DamagedBodyLeavesTheImageInMemory) {
    TBVXMemoryFileManager Files(nullptr);
    TConfigSession<> Writer(&Files, "", false);
    Writer.Config.LastID = 64;
    Writer.Manager.Open();
    TConfigSession<> Reader(&Files, "", false);
    Reader.Manager.Open();
    ASSERT_EQ(Reader.Config.LastID, 64);
    // The writer's save moves the change counter from 1 to 2, which is what tells the reader to
    // load the body again. The damage is put in afterwards, so the reader meets it during that
    // reload.
    UpdateLastID(Writer, 65);
    PatchFile(Files, kFile, 56, {0xFF, 0xFF, 0xFF, 0x7F});
    EXPECT_THROW(Reader.Manager.BeginRead(), EBVXException);
    EXPECT_EQ(Reader.Config.LastID, 64);
    // A BeginRead that raises gives back its count and its lock itself, so the caller must not
    // answer it with EndRead.
    EXPECT_EQ(Reader.Manager.ReadCount, 0);
    EXPECT_FALSE(Reader.Config.HoldsLock(LOCK_READ));
}

// ---- brackets ----

TEST(ConfigFileBrackets, FirstReadSeesAnotherSessionsUpdateNestedReadDoesNot) {
    TBVXMemoryFileManager Files(nullptr);
    // This session takes no locks, so its save can go through while B is reading. With the
    // ordinary lock manager the save would be refused, as WriterWaitsForAnotherSessionsReader
    // shows.
    TConfigSession<TNoLockManager> A(&Files, "");
    TConfigSession<> B(&Files, "");
    A.Manager.Open();
    B.Manager.Open();
    UpdateLastID(A, 20);
    B.Manager.BeginRead();
    EXPECT_EQ(B.Config.LastID, 20);
    UpdateLastID(A, 21);
    B.Manager.BeginRead();  // nested: the header is not looked at
    // The file already holds 21, but everything inside the outer bracket keeps seeing the image
    // that bracket began with.
    EXPECT_EQ(B.Config.LastID, 20);
    B.Manager.EndRead();
    // Only the outermost EndRead gives the read lock back; after it, the next BeginRead looks at
    // the file again and finds 21.
    B.Manager.EndRead();
    EXPECT_FALSE(B.Config.HoldsLock(LOCK_READ));
    B.Manager.BeginRead();
    EXPECT_EQ(B.Config.LastID, 21);
    B.Manager.EndRead();
}

TEST(ConfigFileBrackets, SecondBeginUpdateDoesNotNest) {
    TBVXMemoryFileManager Files(nullptr);
    TConfigSession<> A(&Files, "");
    A.Manager.Open();
    A.Manager.BeginUpdate();
    A.Manager.BeginUpdate();
    // The second call took no further lock, so a single EndUpdate closes the update however often
    // it was begun.
    EXPECT_EQ(A.Config.LockCount, 1);
    A.Config.NextID();
    A.Manager.EndUpdate();
    EXPECT_FALSE(A.Manager.Updating);
    EXPECT_EQ(A.Config.LockCount, 0);
    EXPECT_FALSE(A.Config.HoldsLock(LOCK_TRANSACTION));
    EXPECT_FALSE(A.Config.HoldsLock(LOCK_WRITE));
    // One save for the pair of calls: the counter goes from 1, given at creation, to 2.
    EXPECT_EQ(A.Manager.ChangeCounter, 2);
    A.Manager.EndUpdate();  // nothing to end
    EXPECT_EQ(A.Config.LockCount, 0);
}

TEST(ConfigFileBrackets, CancelUpdateBringsBackTheFilesImage) {
    TBVXMemoryFileManager Files(nullptr);
    TConfigSession<> A(&Files, "");
    A.Config.LastID = 40;
    A.Manager.Open();
    A.Manager.BeginUpdate();
    A.Config.NextID();
    A.Config.NextID();
    ASSERT_EQ(A.Config.LastID, 42);
    // Cancelling reads the image back from the file, which takes LastID from 42 to 40. The counter
    // stays at 1 because nothing was saved.
    A.Manager.CancelUpdate();
    EXPECT_EQ(A.Config.LastID, 40);
    EXPECT_FALSE(A.Manager.Updating);
    EXPECT_FALSE(A.Config.HoldsLock(LOCK_TRANSACTION));
    EXPECT_EQ(A.Manager.ChangeCounter, 1);
}

TEST(ConfigFileBrackets, WriterWaitsForAnotherSessionsReader) {
    TBVXMemoryFileManager Files(nullptr);
    TConfigSession<> A(&Files, "");
    TConfigSession<> B(&Files, "");
    // Few retries, so that the refusal expected below comes quickly.
    A.Config.RetryCount = 2;
    A.Manager.Open();
    B.Manager.Open();
    B.Manager.BeginRead();
    // An update may begin while another session reads; it is the save in EndUpdate that needs the
    // write lock and collides with the reader.
    A.Manager.BeginUpdate();
    A.Config.NextID();
    try {
        A.Manager.EndUpdate();
        FAIL() << "the save went past a reader";
    } catch (const EBVXException& Error) {
        EXPECT_EQ(Error.ErrorCode, 300);
    }
    B.Manager.EndRead();
    // The refused EndUpdate left the update open with its change in memory, so it can simply be
    // called again once the reader is gone.
    A.Manager.EndUpdate();
    B.Manager.BeginRead();
    EXPECT_EQ(B.Config.LastID, A.Config.LastID);
    B.Manager.EndRead();
}

TEST(ConfigFileBrackets, FileOpenedReadOnlyMakesRootReadOnly) {
    TBVXMemoryFileManager Files(nullptr);
    {
        TConfigSession<> Writer(&Files, "");
        Writer.Config.LastID = 12;
        Writer.Manager.Open();
    }
    for (auto& File : Files.Files)
        if (File->Name == kFile) File->OpenedReadOnly = true;
    TConfigSession<> Reader(&Files, "");
    Reader.Manager.Open();
    // The state of the opened file passes to the root object, yet the image is still loaded.
    // Updates are then refused by error 101 before the update bracket opens.
    EXPECT_TRUE(Reader.Config.ReadOnly);
    EXPECT_EQ(Reader.Config.LastID, 12);
    try {
        Reader.Manager.BeginUpdate();
        FAIL() << "a read-only configuration was updated";
    } catch (const EBVXException& Error) {
        EXPECT_EQ(Error.ErrorCode, 101);
        EXPECT_EQ(Error.ErrorMsg,
                  "There was an error updating the configuration BVXConfig (The file is "
                  "read-only)");
    }
    EXPECT_FALSE(Reader.Manager.Updating);
}

// ---- failed and interrupted saves ----

TEST(ConfigFileSave, FailedSaveKeepsThePreviousFile) {
    TFailOnceFileManager Files;
    TConfigSession<> A(&Files, "", false);
    A.Config.LastID = 50;
    A.Manager.Open();
    const std::vector<uint8_t> Before = FileBytes(Files, kFile);
    A.Manager.BeginUpdate();
    A.Config.NextID();
    // The double picks the write to fail by its byte count. The file's size less the 56 header
    // bytes is the length of the body, so the save breaks off while the body is being written.
    Files.FailNextWriteOf = static_cast<int32_t>(Before.size()) - 56;
    try {
        A.Manager.EndUpdate();
        FAIL() << "the failed write went unnoticed";
    } catch (const EBVXException& Error) {
        EXPECT_EQ(Error.ErrorCode, 600);
    }
    // Back at -1, the planned failure has been used up; without this check the test could pass on
    // some other error.
    EXPECT_EQ(Files.FailNextWriteOf, -1);
    // The failed save has to put the old bytes back before it raises, and then remove the backup
    // it restored them from.
    EXPECT_EQ(FileBytes(Files, kFile), Before);
    EXPECT_FALSE(Files.FileExists("BVXConfig.BVXCfg.Old"));
    // The update survives the failure with its change still marked, so the caller may repeat
    // EndUpdate or cancel. The write lock is given up meanwhile, and other sessions can read the
    // old image.
    EXPECT_TRUE(A.Manager.Updating);
    EXPECT_TRUE(A.Config.IsModified());
    EXPECT_FALSE(A.Config.HoldsLock(LOCK_WRITE));
    A.Manager.CancelUpdate();
    EXPECT_EQ(A.Config.LastID, 50);
    TConfigSession<> B(&Files, "", false);
    B.Manager.Open();
    EXPECT_EQ(B.Config.LastID, 50);
}

TEST(ConfigFileSave, FailedCreationLeavesNoFile) {
    TFailOnceFileManager Files;
    TConfigSession<> A(&Files, "", false);
    A.Config.LastID = 60;
    Files.FailNextWriteOf = 56;  // the first header
    try {
        A.Manager.Open();
        FAIL() << "the failed write went unnoticed";
    } catch (const EBVXException& Error) {
        EXPECT_EQ(Error.ErrorCode, 600);
    }
    EXPECT_FALSE(Files.FileExists(kFile));
    EXPECT_FALSE(Files.FileExists("BVXConfig.BVXCfg.Old"));
    EXPECT_FALSE(A.Config.HoldsLock(LOCK_TRANSACTION));
    EXPECT_FALSE(A.Config.HoldsLock(LOCK_WRITE));
    // The same manager creates the file on a second try. Nothing may remain from the failed one:
    // the image still holds 60, and the counter starts at 1 as for any new file.
    A.Manager.Open();
    TConfigSession<> B(&Files, "", false);
    B.Manager.Open();
    EXPECT_EQ(B.Config.LastID, 60);
    EXPECT_EQ(Int32At(FileBytes(Files, kFile), 37), 1);
}

TEST(ConfigFileSave, ReaderRestoresAnInterruptedSave) {
    TBVXMemoryFileManager Files(nullptr);
    TConfigSession<> A(&Files, "");
    A.Config.LastID = 70;
    A.Manager.Open();
    UpdateLastID(A, 71);
    const std::vector<uint8_t> Saved = FileBytes(Files, kFile);
    // Leaves the file as a save that stopped halfway would, with the previous bytes in the backup
    // file. The check after it makes sure that the file really was changed.
    A.Manager.SaveTorn();
    ASSERT_NE(FileBytes(Files, kFile), Saved);

    TConfigSession<> B(&Files, "");
    B.Manager.Open();
    EXPECT_EQ(B.Config.LastID, 71);
    // The restored file equals the last completed save to the byte, counter included, so other
    // sessions that have read this save need not notice anything.
    EXPECT_EQ(FileBytes(Files, kFile), Saved);
    // The unfinished mark is cleared, and the locks needed for the restore are given back before
    // Open returns.
    EXPECT_EQ(B.Manager.Reserved, 0);
    EXPECT_FALSE(B.Config.HoldsLock(LOCK_TRANSACTION));
    EXPECT_FALSE(B.Config.HoldsLock(LOCK_WRITE));
    EXPECT_EQ(B.Config.LockCount, 0);
}

TEST(ConfigFileSave, InterruptedSaveFoundByAnUpdate) {
    TBVXMemoryFileManager Files(nullptr);
    TConfigSession<> A(&Files, "");
    A.Config.LastID = 80;
    A.Manager.Open();
    UpdateLastID(A, 81);
    TConfigSession<> B(&Files, "");
    B.Manager.Open();
    // B has already opened the file, so it meets the torn save in BeginUpdate and not in Open. The
    // restore must then happen inside the update that B goes on to complete with 90.
    A.Manager.SaveTorn();
    UpdateLastID(B, 90);
    EXPECT_EQ(B.Config.LockCount, 0);
    TConfigSession<> C(&Files, "");
    C.Manager.Open();
    EXPECT_EQ(C.Config.LastID, 90);
}

TEST(ConfigFileSave, InterruptedSaveWithoutBackupIsRefused) {
    TBVXMemoryFileManager Files(nullptr);
    TConfigSession<> A(&Files, "");
    A.Manager.Open();
    A.Manager.SaveTorn();
    // Without the backup there is nothing to restore from, and the file must be refused by error
    // 100 instead of being loaded as far as it goes.
    Files.DeleteFile("BVXConfig.BVXCfg.Old");
    TConfigSession<> B(&Files, "");
    try {
        B.Manager.Open();
        FAIL() << "a torn file was taken";
    } catch (const EBVXException& Error) {
        EXPECT_EQ(Error.ErrorCode, 100);
        EXPECT_EQ(Error.ErrorMsg,
                  kPrefix + "The file was left by an interrupted save and cannot be restored)");
    }
}

// ---- processes ----

class ConfigFileProcesses : public ::testing::Test {
  protected:
    // Must stay ahead of Folder: members are initialized in the order of declaration, and Folder
    // takes its value from this object.
    TTempFolder Temp;
    const std::string Folder = Temp.Path();
};

TEST_F(ConfigFileProcesses, TwoProcessesUpdatingLoseNoUpdate) {
    {
        TBVXOSFileManager Files(nullptr);
        TConfigSession<> Creator(&Files, Folder);
        Creator.Config.LastID = 100;
        Creator.Manager.Open();
    }
    constexpr int32_t kUpdates = 40;
    std::vector<pid_t> Children;
    for (int32_t Child = 0; Child < 2; ++Child) {
        const pid_t Pid = fork();
        ASSERT_GE(Pid, 0);
        if (Pid == 0) {
            int Code = 0;
            try {
                TBVXOSFileManager Files(nullptr);
                TConfigSession<> Session(&Files, Folder);
                // The two children compete for the same locks in a tight loop, so a writer has to
                // keep trying for long before it gives up.
                Session.Config.RetryCount = 100000;
                Session.Manager.Open();
                for (int32_t I = 0; I < kUpdates; ++I) {
                    // The bracket must cover both the reading of the other process's last save and
                    // the step of the counter. If NextID ran on an older image, both children
                    // could arrive at the same number and one update would be lost.
                    Session.Manager.BeginUpdate();
                    Session.Config.NextID();
                    Session.Manager.EndUpdate();
                }
            } catch (...) {
                Code = 2;
            }
            // Ends the child at once, so it does not return into the test runner or run the exit
            // handlers copied from the parent. A caught exception shows up in the parent as exit
            // code 2.
            _exit(Code);
        }
        Children.push_back(Pid);
    }
    for (const pid_t Pid : Children) {
        int Status = 0;
        waitpid(Pid, &Status, 0);
        EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 0);
    }
    TBVXOSFileManager Files(nullptr);
    TConfigSession<> Reader(&Files, Folder);
    Reader.Manager.Open();
    // Each update adds exactly one, so 100 + 2 * 40 = 180 is reached only if no child overwrote
    // the other's save.
    EXPECT_EQ(Reader.Config.LastID, 100 + 2 * kUpdates);
}

TEST_F(ConfigFileProcesses, WriterKilledAtRandomLeavesOldOrNewImages) {
    {
        TBVXOSFileManager Files(nullptr);
        TConfigSession<> Creator(&Files, Folder);
        Creator.Config.LastID = 1000;
        Creator.Manager.Open();
        TCatalogSession Books(&Creator.Config, &Files, Folder);
        Books.Catalog.LastID = 1000;
        Books.Manager.Open();
    }
    // A fixed seed gives the same series of delays in every run, although the point where a kill
    // lands still depends on scheduling.
    std::mt19937 Random(33);
    int32_t Last = 1000;
    int32_t TornFound = 0;
    for (int32_t Round = 0; Round < 25; ++Round) {
        const TKilledWriter Writer = RunAndKillWriter(
            [&](const std::function<void(int32_t)>& Done) {
                TBVXOSFileManager Files(nullptr);
                TConfigSession<> Session(&Files, Folder);
                Session.Manager.Open();
                TCatalogSession Books(&Session.Config, &Files, Folder);
                Books.Manager.Open();
                for (;;) {
                    Session.Manager.BeginUpdate();
                    // Takes 1 to 3 IDs, depending on the last one: at 1000 the remainder is 1, so
                    // two IDs are taken and LastID becomes 1002. The upper bound checked after the
                    // kill rests on this maximum of 3.
                    const int32_t Count = 1 + Session.Config.LastID % 3;
                    for (int32_t I = 0; I < Count; ++I) Session.Config.NextID();
                    Session.Manager.EndUpdate();
                    // The catalog follows the configuration's counter.
                    Books.Manager.BeginUpdate();
                    // One less than the configuration's value, so that NextID both marks the
                    // catalog modified and lands on the same number.
                    Books.Catalog.LastID = Session.Config.LastID - 1;
                    Books.Catalog.NextID();
                    Books.Manager.EndUpdate();
                    Done(Session.Config.LastID);
                }
            },
            2, static_cast<useconds_t>(Random() % 3000));
        ASSERT_TRUE(WIFSIGNALED(Writer.Status)) << "the writer ended by itself in round " << Round;
        const int32_t Reported = Writer.LastDone >= 0 ? Writer.LastDone : Last;

        TBVXOSFileManager Files(nullptr);
        const std::vector<uint8_t> Left = FileBytes(Files, Folder + kFile);
        // The mark at 41 is looked at before any session opens the file, because opening restores
        // an interrupted save and clears it. The configuration has to be deciphered for this,
        // while the catalog's header is plain.
        if (Left.size() >= 56 && Int32At(Deciphered(Left, 0, 56, "site-password"), 41) != 0)
            ++TornFound;
        const std::vector<uint8_t> LeftCatalog = FileBytes(Files, Folder + "BVXDatabase.BVXCat");
        if (LeftCatalog.size() >= 56 && Int32At(LeftCatalog, 41) != 0) ++TornFound;
        TConfigSession<> Reader(&Files, Folder);
        Reader.Manager.Open();
        TCatalogSession Books(&Reader.Config, &Files, Folder);
        Books.Manager.Open();
        // The last reported save or the one after it, never anything torn.
        EXPECT_GE(Reader.Config.LastID, Reported) << "round " << Round;
        // The writer may have completed one more save and been killed before reporting it, and one
        // update takes no more than 3 IDs.
        EXPECT_LE(Reader.Config.LastID, Reported + 3) << "round " << Round;
        EXPECT_EQ(Reader.Manager.Reserved, 0);
        EXPECT_GE(Books.Catalog.LastID, Reported) << "round " << Round;
        // The writer saves the catalog after the configuration, so a kill between the two leaves
        // the catalog behind but not ahead.
        EXPECT_LE(Books.Catalog.LastID, Reader.Config.LastID) << "round " << Round;
        EXPECT_EQ(Books.Manager.Reserved, 0);
        Last = Reader.Config.LastID;
    }
    // Recorded and not asserted: whether a kill lands inside a save is a matter of chance.
    RecordProperty("InterruptedSavesRestored", TornFound);
}

}  // namespace
}  // namespace configfiles_test
}  // namespace dbengine::testing
