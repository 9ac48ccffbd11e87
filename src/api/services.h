#pragma once
// The services of a run, made once by the composition at start-up and handed to the route
// builders, which give each screen the ones it needs. Every pointer lives for the whole run.
// Thread: UI thread.

namespace vorlink {

class AccountState;
class CountryList;
class GroupListModel;
class Manager;
class Terminals;
class WebApi;

struct Services {
    Manager *transport = nullptr;     // the network, downloads, the session's end
    AccountState *account = nullptr;  // who is signed in
    const WebApi *api = nullptr;      // one function per web API method
    GroupListModel *groups = nullptr; // the account's talk groups
    CountryList *countries = nullptr; // the countries a phone number may belong to
    Terminals *terminals = nullptr;   // changes to terminals other screens follow
};

} // namespace vorlink
