#include "state_changes.h"

#include <map>
#include <vector>

namespace omx {

namespace {

std::map<int, std::function<void(StateChange)>> &watchers()
{
    static std::map<int, std::function<void(StateChange)>> w;
    return w;
}
int next_id = 1;
long long announced = 0;
bool announcing = false;
bool again = false;
StateChange pending = StateChange::settings;

StateChange wider(StateChange a, StateChange b)
{
    return a == StateChange::with_logger_layout || b == StateChange::with_logger_layout ? StateChange::with_logger_layout
                                                                                          : StateChange::settings;
}

} // namespace

void announce_state_change(StateChange change)
{
    ++announced;
    if (announcing) {
        again = true;
        pending = wider(pending, change);
        return;
    }
    announcing = true;
    do {
        again = false;
        // a watcher may end another watch (a window closed): walk a copy of the ids
        std::vector<int> ids;
        for (const auto &[id, show] : watchers())
            ids.push_back(id);
        for (int id : ids) {
            const auto it = watchers().find(id);
            if (it != watchers().end()) {
                const auto show = it->second;
                show(change);
            }
        }
        change = pending;
        pending = StateChange::settings;
    } while (again);
    announcing = false;
}

namespace {
bool not_sent = false;
} // namespace

void set_loaded_not_sent(bool kept)
{
    not_sent = kept;
}

bool loaded_not_sent()
{
    return not_sent;
}

long long state_changes_announced()
{
    return announced;
}

StateWatch::StateWatch(std::function<void(StateChange)> show) : id_(next_id++)
{
    watchers().emplace(id_, std::move(show));
}

StateWatch::~StateWatch()
{
    watchers().erase(id_);
}

} // namespace omx
