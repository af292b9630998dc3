// Windows has no root that takes a user's files away from the user: files an
// elevated copy writes in the user's folders stay the user's to change, so the
// start is never refused there.
#include "config/root_policy.h"

namespace pelorix {

RootFacts GatherRootFacts(std::string_view, std::string_view) {
    return RootFacts{};
}

}  // namespace pelorix
