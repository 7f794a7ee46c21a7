/*
 * Turns the failures of one scan into advice for the user. Failures other than Busy and
 * PermissionDenied are ignored. Each refused or busy port is listed once. For each refused port,
 * the lookup's group answer decides one of three hints: join the group, log in again, or ask the
 * administrator. The hints are then joined in that order, and the busy ports come last.
 */
#include "link/port_access.h"

#include <algorithm>
#include <cstring>

namespace {

// "a", "a and b", "a, b and c".
std::string JoinWords(const std::vector<std::string>& words)
{
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i) {
        // The last word gets " and " and the others get ", ". For {"a","b","c"}: i=1 adds ", ",
        // and i=2 adds " and ". An empty list gives an empty text.
        if (i > 0) text += i + 1 == words.size() ? " and " : ", ";
        text += words[i];
    }
    return text;
}

std::string Quoted(const std::vector<std::string>& names)
{
    std::vector<std::string> quoted;
    for (const std::string& n : names) quoted.push_back("\"" + n + "\"");
    return JoinWords(quoted);
}

std::string PortsPhrase(const std::vector<std::string>& paths)
{
    return (paths.size() == 1 ? "the serial port " : "the serial ports ") + JoinWords(paths);
}

void AddUnique(std::vector<std::string>& list, const std::string& item)
{
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

std::string PortLabel(const PortOpenFailure& f)
{
    // A failure without a path is named by its number, for example "port 3".
    return f.path.empty() ? "port " + std::to_string(f.portNumber) : f.path;
}

}  // namespace

std::string PortAccessAdvice(const std::vector<PortOpenFailure>& failures, const std::string& user,
                             const PortGroupLookup& lookup)
{
    std::vector<std::string> denied;       // every port refused for lack of permission
    std::vector<std::string> joinGroups;   // groups the user should join
    std::vector<std::string> relogGroups;  // groups joined after this session began
    bool askAdministrator = false;         // a refusal that no group membership mends
    std::vector<std::string> busy;
    for (const PortOpenFailure& f : failures) {
        if (f.error == PortOpenError::Busy) {
            AddUnique(busy, PortLabel(f));
            continue;
        }
        // Other reasons, such as a missing port or one that is not a serial port, give no advice.
        if (f.error != PortOpenError::PermissionDenied) continue;
        AddUnique(denied, PortLabel(f));
        // Without a lookup the group name is empty, so the port falls to the administrator hint.
        const PortGroup g = lookup ? lookup(f.path) : PortGroup{};
        // If the session already runs with the group, or the group cannot read and write, joining
        // cannot help. Only a known, usable group leads to the join or re-login hints.
        if (g.name.empty() || !g.groupMayUse || g.sessionHas)
            askAdministrator = true;
        else if (g.userListed)
            AddUnique(relogGroups, g.name);
        else
            AddUnique(joinGroups, g.name);
    }
    // An empty text tells the caller there is nothing to say.
    if (denied.empty() && busy.empty()) return {};

    std::string text = "No subwoofer was found.";
    if (!denied.empty()) {
        // With no user name, the command shows "$USER", so the shell fills in the name.
        const std::string who = user.empty() ? "This user" : "The user \"" + user + "\"";
        text += " " + who + " may not open " + PortsPhrase(denied) + ".";
        if (!joinGroups.empty()) {
            const bool one = joinGroups.size() == 1;
            std::string list;
            // usermod -aG takes one comma-separated list with no spaces, for example
            // "dialout,uucp".
            for (const std::string& g : joinGroups) list += (list.empty() ? "" : ",") + g;
            text += "\n\nTo give the user access, add it to the group" + std::string(one ? " " : "s ") +
                    Quoted(joinGroups) + ", which own" + (one ? "s" : "") + " the port" +
                    (denied.size() == 1 ? "" : "s") + ", for example with:\n\n    sudo usermod -aG " + list + " " +
                    (user.empty() ? "$USER" : user) +
                    "\n\nThen log out and log in again: a new group counts only from the next login.";
        }
        if (!relogGroups.empty()) {
            text += "\n\nThe user is already in the group" + std::string(relogGroups.size() == 1 ? " " : "s ") +
                    Quoted(relogGroups) +
                    ", but this login began before that. Log out and log in again, then start the tool again.";
        }
        // This can appear alongside the join or re-login hints when different ports need different
        // remedies.
        if (askAdministrator)
            text += "\n\nMembership of the port's group does not give access here: ask the computer's "
                    "administrator for read and write access to the port.";
    }
    if (!busy.empty()) {
        const bool one = busy.size() == 1;
        const PortOpenErrorWords words = WordsFor(PortOpenError::Busy);
        text += "\n\n" + std::string(one ? "The serial port " : "The serial ports ") + JoinWords(busy) +
                (one ? " is " : " are ") + std::string(words.word) + ": " + std::string(words.phrase) +
                ". Close that program, then choose \"QSplus\" > \"Reconnect\".";
    }
    return text;
}
