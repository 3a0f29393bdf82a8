// The document's side of picture files that writers save: the object-save
// events and the report of a listed file.
#include <string>

#include "richtext/model/document.h"

namespace richtext {

void TLXORTFDataCollection::AskObjectFileName(TLXOCustomTextWriter* writer, TLXOTextObj* textObject,
                                              std::string& fileName) {
    if (OnAskObjectFileName) OnAskObjectFileName(this, writer, fileName, textObject);
    if (fileName.empty() && OnAskObjectFileName2)
        OnAskObjectFileName2(this, writer, fileName, textObject);
}

void TLXORTFDataCollection::PictureSaved(TLXOCustomTextWriter* writer, TLXOTextObj* textObject,
                                         const std::string& fileName) {
    (void)writer;
    (void)textObject;
    (void)fileName;
}

}  // namespace richtext
