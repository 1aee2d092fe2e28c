#include "fiscal/nfe/pcnnfe.h"

#include <type_traits>

namespace pdv {

// The model is plain data; copying a document must stay a deep copy.
static_assert(std::is_copy_assignable_v<TNFe>);
static_assert(std::is_copy_constructible_v<TDetCollectionItem>);

}  // namespace pdv
