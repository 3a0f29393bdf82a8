// Fuzzing the parameter-list image that clients and servers send each other:
// any bytes load into a list or fail with the image's 601 or a value's 1011,
// never a crash, a leak or storage beyond what the bytes carry; a loaded
// list writes an image that reads back to the same list and the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "dbengine/foundation/exceptions.h"
#include "dbengine/foundation/params.h"
#include "platform/system/object.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using fuzzing::Check;
using fuzzing::Fill;

std::string Image(dbengine::TBVXParamValues& List) {
    dbengine::TBVXMemoryStream s;
    List.SaveToStream(s);
    return fuzzing::Bytes(s);
}

}  // namespace

// The first byte splits the input: the list image, then the output values
// that a server sends back for it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 1 || Size > (1u << 20)) return 0;
    const size_t split = 1 + std::min<size_t>(Data[0] * 16u, Size - 1);
    dbengine::TBVXMemoryStream image;
    Fill(image, Data + 1, split - 1);
    dbengine::TBVXParamValues list;
    try {
        list.LoadFromStream(image);
    } catch (const dbengine::EBVXException& e) {
        Check(e.ErrorCode == 601 || e.ErrorCode == 1011);
        return 0;
    } catch (const platform::Exception& e) {
        // A Decimal count that its scale rounds beyond the 64-bit range.
        Check(std::string(e.what()) == "Invalid floating point operation");
        return 0;
    }
    // The storage follows the bytes read: each parameter's datum is at most
    // what the image carried, beside the few bytes of an empty one.
    int64_t stored = 0;
    for (int32_t i = 0; i < list.Count(); ++i) {
        Check(list.Values[i] != nullptr);
        stored += list.Values[i]->GetDataSize();
    }
    Check(stored <= static_cast<int64_t>(split) + 8 * int64_t{list.Count()});

    // Written and read back, the list is the same list and writes the same.
    const std::string first = Image(list);
    dbengine::TBVXMemoryStream again;
    Fill(again, reinterpret_cast<const uint8_t*>(first.data()), first.size());
    dbengine::TBVXParamValues copy;
    copy.LoadFromStream(again);
    Check(again.Remaining() == 0);
    Check(copy.Count() == list.Count());
    Check(Image(copy) == first);

    // The output values that come back fill the same list.
    dbengine::TBVXMemoryStream output;
    Fill(output, Data + split, Size - split);
    try {
        copy.LoadOutputValues(output);
    } catch (const dbengine::EBVXException& e) {
        Check(e.ErrorCode == 601 || e.ErrorCode == 1011);
    } catch (const platform::Exception& e) {
        Check(std::string(e.what()) == "Invalid floating point operation");
    }
    return 0;
}
