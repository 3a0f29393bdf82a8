// Fuzzing the help database's statements over rows a damaged or hostile
// manual may hold: the input's lines fill `Contents` and `Documents` of a
// help database made by the repository's script in a temporary folder, and
// every statement of the help windows runs on them, with the walk up the
// contents and the full tree built from its rows; then the help window
// (off-screen) looks each context up, builds its path tree, the full tree
// and shows the pages of the items it selects and opens. Input lines:
//   C<id>|<book>|<chapter>|<page>|<link>|<title>|<sort or empty>|<developer 0/1>
//   D<id>|<user>|<text>
//   Q<book>|<chapter>|<page>   a context to look up
//   U<user>   B<books shown>   W<word searched>
// Rows the engine refuses (a duplicate key) are left out; the full tree may
// meet the engine's range error (ids and links too far apart); any other
// engine failure of a statement is a finding, and so is a page that the
// window cannot show for another reason than the reader refusing it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dbengine/access/componenterrors.h"
#include "dbengine/access/engine.h"
#include "help/contentstree.h"
#include "help/helpdatabase.h"
#include "help/statements.h"
#include "help/viewerdata.h"
#include "help/viewerform.h"
#include "platform/data/fields.h"
#include "platform/system/object.h"
#include "platform/ui/eltree.h"
#include "tests/fuzz/fuzz_editor.h"
#include "tests/support/help_manual.h"

namespace {

void Check(bool Condition) {
    if (!Condition) __builtin_trap();
}

std::vector<std::string> Split(const std::string& Text, char At) {
    std::vector<std::string> Parts;
    size_t From = 0;
    for (size_t Found; (Found = Text.find(At, From)) != std::string::npos; From = Found + 1)
        Parts.push_back(Text.substr(From, Found - From));
    Parts.push_back(Text.substr(From));
    return Parts;
}

// A decimal integer in the 32-bit range (clamped); 0 for other text.
int32_t Number(const std::string& Text) {
    const long long Value = std::strtoll(Text.c_str(), nullptr, 10);
    if (Value > INT32_MAX) return INT32_MAX;
    if (Value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(Value);
}

struct TWorld {
    std::string Folder;
    std::unique_ptr<help::TzuvYORVForm> Viewer;
};

TWorld& World() {
    static TWorld* W = [] {
        fuzzing::StartEditorOnce();
        dbengine::StartupBVXComponents();
        dbengine::Engine()->SetUseLocalSessionEngineSettings(true);
        auto* Made = new TWorld;
        char Pattern[] = "/tmp/helpfuzzXXXXXX";
        Check(mkdtemp(Pattern) != nullptr);
        Made->Folder = std::string(Pattern) + "/";
        static const std::string Folder = Made->Folder;
        std::atexit([] {
            std::error_code Ignored;
            std::filesystem::remove_all(Folder, Ignored);
        });
        Made->Viewer = std::make_unique<help::TzuvYORVForm>(nullptr);
        // Level 1 looks contexts up without asking to create them.
        Made->Viewer->SetupViewer(Made->Folder, "", "YYY", 1);
        help::testing::RunManualScript(*Made->Viewer->Data.yorSession, HM_MANUAL_SQL);
        return Made;
    }();
    return *W;
}

// Inserts one row; a refused one (a duplicate key) is left out.
void Insert(help::TViewerData& Data, const std::string& SQL) {
    try {
        Data.yorDB->Execute(SQL);
    } catch (const dbengine::EBVXError&) {
    }
}

// The full tree's engine error for ids and links too far apart (see below).
bool OutOfRange(const dbengine::EBVXError& E) {
    return E.ErrorCode == 1011;
}

// Runs Show; a page the reader refuses is a refused input.
template <typename F>
void ShowingPage(F Show) {
    try {
        Show();
    } catch (const dbengine::EBVXError&) {
        throw;
    } catch (const platform::Exception&) {
    }
}

void Walk(platform::TDataSet& D) {
    for (D.First(); !D.Eof(); D.Next())
        for (int32_t i = 0; i < D.FieldCount(); ++i) (void)D.Fields()[i]->AsString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Bytes, size_t Size) {
    help::TzuvYORVForm& Viewer = *World().Viewer;
    help::TViewerData& Data = Viewer.Data;
    Data.yorDB->Execute("DELETE FROM Contents");
    Data.yorDB->Execute("DELETE FROM Documents");
    std::string User = "alice";
    std::string ShowBooks;
    std::string Word = "page";
    std::vector<std::vector<std::string>> Contexts;
    std::set<int32_t> IDs;
    std::map<int32_t, int32_t> Links;  // the first row of an id is the one kept
    for (const std::string& Line :
         Split(std::string(reinterpret_cast<const char*>(Bytes), Size), '\n')) {
        if (Line.empty()) continue;
        const std::vector<std::string> F = Split(Line.substr(1), '|');
        const auto Field = [&](size_t i) { return i < F.size() ? F[i] : std::string(); };
        switch (Line[0]) {
            case 'C': {
                const int32_t ID = Number(Field(0));
                const std::string Sort =
                    Field(6).empty() ? "NULL" : std::to_string(Number(Field(6)));
                Insert(Data,
                       "INSERT INTO Contents (_ID, _Book, _Chapter, _Page, _Link, _Title, _Sort, "
                       "_Developer) VALUES (" +
                           std::to_string(ID) + ", " + help::QuotedStr(Field(1).substr(0, 64)) +
                           ", " + help::QuotedStr(Field(2).substr(0, 64)) + ", " +
                           help::QuotedStr(Field(3).substr(0, 64)) + ", " +
                           std::to_string(Number(Field(4))) + ", " +
                           help::QuotedStr(Field(5).substr(0, help::MAX_TITLE_LENGTH)) + ", " +
                           Sort + ", " + (Field(7) == "1" ? "TRUE" : "FALSE") + ")");
                IDs.insert(ID);
                Links.emplace(ID, Number(Field(4)));
                Contexts.push_back({Field(1), Field(2), Field(3)});
                break;
            }
            case 'D':
                Insert(Data, "INSERT INTO Documents (_fkContents, _fkUser, _Document) VALUES (" +
                                 std::to_string(Number(Field(0))) + ", " +
                                 help::QuotedStr(Field(1).substr(0, 64)) + ", " +
                                 help::QuotedStr(Field(2)) + ")");
                IDs.insert(Number(Field(0)));
                break;
            case 'Q':
                Contexts.push_back({Field(0), Field(1), Field(2)});
                break;
            case 'U':
                User = Line.substr(1, 64);
                break;
            case 'B':
                ShowBooks = Line.substr(1);
                break;
            case 'W':
                Word = Line.substr(1, 40);
                break;
            default:
                break;
        }
    }
    const std::string Filter = help::BookFilter(ShowBooks);
    for (const auto& C : Contexts) {
        Data.RunContextQuery(C[0], C[1], C[2]);
        // The context's book, chapter and page rows; codes need not be
        // unique (an amended code may repeat another), so a context may
        // have more than one of each, never more rows than the manual.
        size_t Rows = 0;
        for (Data.Wanted->First(); !Data.Wanted->Eof(); Data.Wanted->Next()) ++Rows;
        Check(Rows <= Links.size());
    }
    // A fresh document query for this input's user: UserID is assigned once.
    Data.DocQry->Close();
    Data.DocQry->UnPrepare();
    for (int32_t ID : IDs) {
        Data.RunDocumentQuery(ID, User);
        int32_t Rows = 0;
        for (Data.DocQry->First(); !Data.DocQry->Eof(); Data.DocQry->Next()) {
            Check(help::LayerOfCode(Data.DocQry->FieldByName("_fkUser")->AsString(), User) != 0);
            ++Rows;
        }
        Check(Rows <= 3);
        const std::vector<help::TTreeEntry> Parents =
            help::WalkUp(*Data.Contents, ID, Links.count(ID) ? Links[ID] : 0);
        Check(Parents.size() <= IDs.size());
        for (const std::string& SQL :
             {help::ChildrenSQL(ID), help::SiblingsSQL(ID, ID), help::OtherBooksSQL(ID, Filter)}) {
            Data.RunGeneralQuery(SQL);
            Walk(*Data.gpQry);
        }
    }
    Data.Contents->Close();
    // The full tree's statement computes `_ID` and `_Link` less the least
    // `_ID` as integers: ids and links far apart leave their range, which
    // the engine refuses with its error 1011.
    try {
        const std::vector<help::TTreeEntry> Tree = help::ReadFullTree(Data, Filter);
        (void)Tree;
    } catch (const dbengine::EBVXError& E) {
        Check(OutOfRange(E));
        Data.gpQry->Close();
    }
    Data.RunGeneralQuery(help::LayersPresentSQL());
    Walk(*Data.gpQry);
    Data.RunGeneralQuery(help::PersonalContributorsSQL(42));
    Walk(*Data.gpQry);
    Data.RunGeneralQuery(help::LinesText(help::JumpBooksLines(Filter)));
    Walk(*Data.gpQry);
    // The word search's condition is the user's words: the engine may refuse
    // them with its error, never otherwise.
    try {
        Data.RunGeneralQuery(help::WordSearchSQL(Data.wsSQL->GetText(),
                                                 "_Document CONTAINS " + help::QuotedStr(Word)));
        Walk(*Data.gpQry);
        Data.RunGeneralQuery(help::MergeSQL("_Document CONTAINS " + help::QuotedStr(Word)));
        Walk(*Data.gpQry);
    } catch (const dbengine::EBVXError&) {
    }
    Data.gpQry->Close();

    // The help window over the same rows: each context's path tree and
    // page, every layer in turn, the items opened and selected, then the
    // full tree likewise.
    Viewer.SetUser(User);
    Viewer.SetupViewer(World().Folder, ShowBooks, "YYY", 1);
    Data.DocQry->Close();
    Data.DocQry->UnPrepare();
    const auto VisitTree = [&Viewer] {
        platform::TElTreeItems& Items = Viewer.ToC->Items();
        // Opening an item loads its children, which adds items: a bounded
        // number are visited.
        for (int32_t i = 0; i < Items.Count() && i < 24; ++i) {
            platform::TElTreeItem* Item = Items.Item(i);
            Viewer.ToC->SetSelected(Item);
            ShowingPage([&] { Viewer.ToCAfterSelectionChange(Viewer.ToC); });
            Item->Expand(false);
            if (Item->Count() > 0) Item->Collapse(false);
        }
    };
    size_t Shown = 0;
    for (const auto& C : Contexts) {
        if (++Shown > 6) break;
        ShowingPage([&] { Viewer.ShowContext(C[0], C[1], C[2]); });
        for (int32_t Layer = 1; Layer <= 3; ++Layer)
            ShowingPage([&] { Viewer.LoadLayerDocument(Layer); });
        VisitTree();
    }
    try {
        Viewer.LoadFullTree(*Viewer.ToC);
        VisitTree();
    } catch (const dbengine::EBVXError& E) {
        Check(OutOfRange(E));
    }
    Viewer.ToC->Items().Clear();
    Viewer.ClearPage();

    // Everything closes between inputs (the engine stops; the next input's
    // first statement starts it again), so what an input leaves behind
    // shows as a leak.
    Data.Wanted->Close();
    Data.Wanted->UnPrepare();
    Data.DocQry->Close();
    Data.DocQry->UnPrepare();
    Data.Contents->Close();
    Data.Documents->Close();
    dbengine::Engine()->SetActive(false);
    return 0;
}
