#include "store/ItemFields.h"

#include <utility>

namespace kagirio::store::itemfields {

HiddenFields keptThroughEdit(HiddenFields fields, const Entry& before, const Entry& after) {
    if (after.password != before.password) {
        hidden::drop(fields, kSecret);
        hidden::drop(fields, kContentType);
    }
    if (after.title != before.title) {
        hidden::drop(fields, kLabel);
    }
    return fields;
}

}  // namespace kagirio::store::itemfields
