// The demonstration host's main form, built as its form resource sets it.
#include "help/host/unit1.h"

#include "controls/routines.h"
#include "dbengine/foundation/enginemanager.h"
#include "dbengine/foundation/logfile.h"
#include "platform/system/paths.h"
#include "platform/ui/formbuild.h"

namespace help::host {

using namespace platform;

// Build order matters: each step uses objects made by earlier ones. The engine exists before
// SetupEngine, the dashboard makes the sgOrders that is focused below, and Helper exists before
// SetupHelper and FormCreate write to it. ProgramFile is only kept here; FormCreate later takes
// its folder.
TForm1::TForm1(TComponent* Owner, const std::string& ProgramFile)
    : TForm(Owner), FProgramFile(ProgramFile) {
    // The form's name is the chapter under which F1 looks up pages, so the manual's rows must
    // carry the same "Form1".
    SetName("Form1");
    SetCaption(u"Form1");
    // Room on its left for the help window, which opens centred on it and
    // is wider.
    SetBounds(120, 40, 800, 560);
    BVXEngine1 = new dbengine::TBVXEngine(this);
    BVXEngine1->SetName("BVXEngine1");
    SetupEngine();
    BuildDashboard();
    BuildPager();
    Helper = new TyorInvoker(this);
    Helper->SetName("Helper");
    SetupHelper();
    // The keys go to the orders grid first: F1 needs a focused control.
    sgOrders->SetTabStop(true);
    // This needs sgOrders, so it can only come after BuildDashboard.
    SetActiveControl(sgOrders);
    // The form's loading ends: the help component takes the application's
    // hooks, then the form's creation event runs.
    Helper->BeginLoad();
    Helper->EndLoad();
    // Called directly as the last step, since it writes to both BVXEngine1 and Helper.
    FormCreate(this);
}

// Sets the values that are fixed in advance. The folder for temporary tables is found at run time,
// so FormCreate sets it instead.
void TForm1::SetupEngine() {
    using dbengine::TBVXLogCategory;
    BVXEngine1->SetEngineType(dbengine::TBVXEngineType::etClient);
    BVXEngine1->SetUseLocalSessionEngineSettings(true);
    BVXEngine1->SetSignature(dbengine::BVX_DEFAULT_SIGNATURE);
    BVXEngine1->SetEncryptionPassword("mossyharbor");
    BVXEngine1->SetConfigName("BVXConfig");
    BVXEngine1->SetConfigExtension(".BVXCfg");
    BVXEngine1->SetLockExtension(".BVXLck");
    BVXEngine1->SetLogExtension(".BVXLog");
    BVXEngine1->SetCatalogName("BVXDatabase");
    BVXEngine1->SetCatalogExtension(".BVXCat");
    BVXEngine1->SetBackupExtension(".BVXBkp");
    BVXEngine1->SetUpdateExtension(".BVXUpd");
    BVXEngine1->SetTableExtension(".BVXTbl");
    BVXEngine1->SetTableIndexExtension(".BVXIdx");
    BVXEngine1->SetTableBlobExtension(".BVXBlb");
    BVXEngine1->SetTablePublishExtension(".BVXPbl");
    // 1048576 is 1024 x 1024.
    BVXEngine1->SetMaxLogFileSize(1048576);
    dbengine::TBVXLogCategories Categories;
    for (TBVXLogCategory C :
         {TBVXLogCategory::lcInformation, TBVXLogCategory::lcWarning, TBVXLogCategory::lcError})
        dbengine::IncludeInSet(Categories, C);
    BVXEngine1->SetLogCategories(Categories);
    BVXEngine1->SetServerName("BVXSrvr");
    BVXEngine1->SetServerDescription("Brevantix Server");
    TStringList Addresses;
    Addresses.Add("*");
    BVXEngine1->SetServerAuthorizedAddresses(Addresses);
}

// pnlStopwatch must exist already, as it becomes the parent. Callers pass Left values of 2, 25 and
// 48: at 20 pixels wide, that leaves 3 pixels between displays, and the last ends at 68 inside the
// 72 pixel panel.
controls::TglDigits* TForm1::MakeDigits(const std::string& Name, int32_t Left) {
    // 20 x 14 pixels, digits of 5 x 11, two of them, no bevel, no gradient.
    auto* Digits = new controls::TglDigits(this);
    Digits->SetName(Name);
    Digits->SetParent(pnlStopwatch);
    Digits->SetBounds(Left, 3, 20, 14);
    Digits->DigitSize().SetX(5);
    Digits->DigitSize().SetY(11);
    Digits->SetDigitCount(2);
    Digits->SetInterspace(2);
    Digits->SetGap(0);
    Digits->SetInteriorOffset(1);
    Digits->Bevel().SetActive(false);
    Digits->SetActiveColor(clLime);
    // A dark green, with the green part at 0x30 and no red or blue, against the bright clLime of
    // the active colour.
    Digits->SetPassiveColor(0x003000);
    return Digits;
}

// pnlStatus must exist first. Callers step Left by 44, so the 40 pixel buttons stand 4 pixels
// apart.
controls::TzuvButton* TForm1::MakeCounter(const std::string& Name, int32_t Left) {
    // The button paints its face once loaded, as from a form resource.
    auto* Button = new controls::TzuvButton(this);
    Button->BeginLoad();
    Button->SetName(Name);
    Button->SetParent(pnlStatus);
    Button->SetBounds(Left, 2, 40, 20);
    Button->SetCaption(u"0");
    Button->EndLoad();
    return Button;
}

// Adds one column per title, in the order given. Three columns of 110 take 330 of the 370 pixels
// of width. Columns are added between BeginLoad and EndLoad, so the grid is complete when its
// loading ends.
controls::TzuvDBGrid* TForm1::MakeStripedGrid(TWinControl* Parent, const std::string& Name,
                                              int32_t Left, int32_t Top,
                                              const std::vector<const char*>& Titles) {
    auto* Grid = new controls::TzuvDBGrid(this);
    Grid->BeginLoad();
    Grid->SetName(Name);
    Grid->SetParent(Parent);
    Grid->SetBounds(Left, Top, 370, 150);
    for (const char* Title : Titles) {
        TColumn* Column = Grid->Columns().Add();
        Column->Title().Caption = Title;
        Column->SetWidth(110);
    }
    Grid->EndLoad();
    return Grid;
}

// Parents are made before their children: pnlTop before its grids, pnlStatus before the stopwatch
// and counters. Control names double as help page names, and the host's tests expect a row in the
// demonstration manual for each named control, so adding or renaming one here means changing the
// manual too.
void TForm1::BuildDashboard() {
    // The top: two string grids side by side.
    pnlTop = MakeControl<TPanel>(this, this, "pnlTop", 0, 0, 800, 130);
    pnlTop->SetAlign(TAlign::alTop);
    pnlTop->SetCaption(u"");
    // Titles sets both the column count and the header text. Four titles give four columns of 96
    // pixels, 384 in a grid 390 wide.
    const auto StringGrid = [this](const std::string& Name, int32_t Left,
                                   const std::vector<std::u16string>& Titles) {
        auto* Grid = MakeControl<TAdvStringGrid>(this, pnlTop, Name, Left, 4, 390, 122);
        Grid->SetColCount(static_cast<int32_t>(Titles.size()));
        // One header row and four empty ones. The row count is set before the fixed rows, which
        // must stay fewer than the rows.
        Grid->SetRowCount(5);
        Grid->SetFixedRows(1);
        Grid->SetFixedCols(0);
        Grid->SetDefaultColWidth(96);
        for (size_t i = 0; i < Titles.size(); ++i)
            Grid->SetCells(static_cast<int32_t>(i), 0, Titles[i]);
        return Grid;
    };
    sgOrders = StringGrid("sgOrders", 4, {u"Order", u"Customer", u"Due", u"Amount"});
    sgStock = StringGrid("sgStock", 402, {u"Item", u"In stock", u"Ordered", u"Place"});

    // The status strip along the bottom: the stopwatch and the counters.
    pnlStatus = MakeControl<TPanel>(this, this, "pnlStatus", 0, 536, 800, 24);
    pnlStatus->SetAlign(TAlign::alBottom);
    pnlStatus->SetCaption(u"");
    // The digits on this panel have no window of their own, so F1 over any of them opens the page
    // named after pnlStopwatch.
    pnlStopwatch = MakeControl<TPanel>(this, pnlStatus, "pnlStopwatch", 4, 2, 72, 20);
    pnlStopwatch->SetBevelOuter(TPanelBevel::bvLowered);
    pnlStopwatch->SetCaption(u"");
    pnlStopwatch->SetColor(clBlack);
    glHours = MakeDigits("glHours", 2);
    glMinutes = MakeDigits("glMinutes", 25);
    glSeconds = MakeDigits("glSeconds", 48);
    btnCounter1 = MakeCounter("btnCounter1", 90);
    btnCounter2 = MakeCounter("btnCounter2", 134);
    btnCounter3 = MakeCounter("btnCounter3", 178);
    btnCounter4 = MakeCounter("btnCounter4", 222);

    // The thirty-day statistics beside the pager.
    pnlStatistics = MakeControl<TPanel>(this, this, "pnlStatistics", 600, 130, 200, 406);
    pnlStatistics->SetAlign(TAlign::alRight);
    pnlStatistics->SetCaption(u"Statistics of the last 30 days");
}

// Fills the sheets after BuildDashboard has placed the panels around the pager.
void TForm1::BuildPager() {
    pgMain = MakeControl<TPageControl>(this, this, "pgMain", 0, 130, 600, 406);
    // The pager takes what the aligned panels leave: 560 less 130 at the top and 24 at the bottom
    // is 406 high, and 800 less 200 at the right is 600 wide.
    pgMain->SetAlign(TAlign::alClient);
    // Tabs appear in the order of the calls below, as each sheet joins pgMain when it is made.
    const auto Page = [this](const std::string& Name, const std::u16string& Caption) {
        auto* Sheet = new TTabSheet(this);
        Sheet->SetName(Name);
        Sheet->SetPageControl(pgMain);
        Sheet->SetCaption(Caption);
        return Sheet;
    };
    tsNotices = Page("tsNotices", u"Notices");
    tsDiary = Page("tsDiary", u"Diary");
    tsReports = Page("tsReports", u"Reports");
    // Notices shows first. Controls on the Diary sheet, such as edStartDate, can't be pointed at
    // until that sheet is made active.
    pgMain->SetActivePage(tsNotices);

    lxoNotices = MakeControl<richtext::TLXORichText>(this, tsNotices, "lxoNotices", 4, 4, 200, 150);
    lxoNotices->SetReadonly(true);
    // An empty board: white paper on a white desk.
    lxoNotices->SetPaperColor(clWhite);
    lxoNotices->SetColorDesktop(clWhite);
    lxoNotices->SetColorDesktopTo(clWhite);
    // This tree sits on the Notices sheet, under lxoNotices, despite its name. The two grids fill
    // the column to the right, from 210 to 580.
    elDiary = MakeControl<TElTree>(this, tsNotices, "elDiary", 4, 160, 200, 210);
    for (const char16_t* Day : {u"Monday", u"Tuesday", u"Wednesday"})
        elDiary->Items().AddItem(nullptr)->SetText(Day);
    grdCalls = MakeStripedGrid(tsNotices, "grdCalls", 210, 4, {"Caller", "Time", "Topic"});
    grdTasks = MakeStripedGrid(tsNotices, "grdTasks", 210, 160, {"Task", "Due", "Done"});

    // The chart panel ends at 304, and the date field and check boxes share a row starting at 312.
    pnlCallChart = MakeControl<TPanel>(this, tsDiary, "pnlCallChart", 4, 4, 380, 300);
    pnlCallChart->SetCaption(u"Call statistics");
    edStartDate = MakeControl<controls::TluDateTime>(this, tsDiary, "edStartDate", 4, 312, 120, 22);
    cbLegend = MakeCaptioned<TCheckBox>(this, tsDiary, "cbLegend", u"Legend", 140, 312, 80, 20);
    cb3D = MakeCaptioned<TCheckBox>(this, tsDiary, "cb3D", u"3D", 230, 312, 60, 20);
}

// Leaves OLMDir alone, because the help folder depends on the program's path and is set in
// FormCreate. HOST_BOOK serves twice, as the book F1 opens and as the list of books to show.
void TForm1::SetupHelper() {
    Helper->Book = HOST_BOOK;
    Helper->User = HOST_USER;
    Helper->Check = HOST_CHECK;
    Helper->EditLevel = HOST_EDIT_LEVEL;
    Helper->Enabled = true;
    Helper->ShowBooks = HOST_BOOK;
    Helper->VisibleButtons = "YYY";
}

void TForm1::FormCreate(TObject* /*Sender*/) {
    BVXEngine1->SetTempTablesPath(controls::GetTempDir());
    // The help folder lies beside the program: "/tmp/x/help_host" gives "/tmp/x/" plus
    // MANUAL_FOLDER. Nothing here checks that it exists; when it doesn't, F1 brings up the
    // configuration message instead of the help window.
    Helper->OLMDir = IncludeTrailingPathDelimiter(ExtractFilePath(FProgramFile)) + MANUAL_FOLDER;
}

}  // namespace help::host
