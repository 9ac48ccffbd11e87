#pragma once
// The services the screens under test are made with: the console's own set, so that a screen
// the test builds and one the route table builds see the same groups and the same session.
// Thread: the test's (UI) thread.

#include "console.h"
#include "country_list.h"
#include "group_list_model.h"
#include "services.h"
#include "terminals.h"

namespace vorlink::test {

inline const Services &services()
{
    return consoleServices();
}

// The account's talk groups every screen shows.
inline GroupListModel &sharedGroups()
{
    return *consoleServices().groups;
}

} // namespace vorlink::test
