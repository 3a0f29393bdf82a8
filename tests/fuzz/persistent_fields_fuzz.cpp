// Fuzzing forms that hold a dataset and its persistent fields: any bytes read
// into a form are refused with the platform's errors, and a dataset that was
// read opens with its fields or refuses with a database error; every field
// of an opened dataset reads without a crash.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/data/dberrors.h"
#include "platform/data/fields.h"
#include "platform/data/tests/rows_dataset.h"
#include "platform/system/filer.h"

namespace {

using platform::rows_dataset::TRowsDataSet;

std::vector<platform::rows_dataset::TColumn> Columns() {
    return {{"ID", platform::TFieldType::ftInteger},
            {"Title", platform::TFieldType::ftString, 30},
            {"Text", platform::TFieldType::ftMemo}};
}

const platform::TComponentClass& RowsClass() {
    static const platform::TComponentClass kClass(
        "TRowsDataSet", nullptr, [](platform::TComponent* owner) {
            return std::unique_ptr<platform::TComponent>(new TRowsDataSet(owner, Columns()));
        });
    return kClass;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static const bool kRegistered = [] {
        platform::RegisterFieldClasses();
        platform::RegisterClass(RowsClass());
        return true;
    }();
    (void)kRegistered;
    platform::TStringStream S(std::string(reinterpret_cast<const char*>(Data), Size));
    platform::TComponent Form(nullptr);
    try {
        platform::TReader(S).ReadRootComponent(&Form);
    } catch (const platform::Exception&) {
    }
    for (int32_t i = 0; i < Form.ComponentCount(); ++i) {
        auto* DS = dynamic_cast<TRowsDataSet*>(Form.Components(i));
        if (!DS) continue;
        DS->AddRow({platform::rows_dataset::IntValue(1), platform::rows_dataset::StrValue("t", 30),
                    std::vector<uint8_t>{'x'}});
        try {
            DS->Open();
            for (int32_t f = 0; f < DS->FieldCount(); ++f) {
                try {
                    (void)DS->Fields()[f]->AsString();
                } catch (const platform::EDatabaseError&) {
                }
            }
            DS->Close();
        } catch (const platform::Exception&) {
        }
    }
    return 0;
}
