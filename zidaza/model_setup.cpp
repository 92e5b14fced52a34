/*
 * Resolves each domain's path by name and links it, stopping at the first path that is no external
 * link. The set-up fixes a group's values before the SetDims that may read them, gathers the
 * containers on the way and hands them to the assignment rounds.
 */
#include "model_setup.h"

namespace zidaza {

std::string LinkDomains(const std::string &distribution, const std::vector<std::pair<std::string, QX_Type *>> &domains)
{
    for (const auto &[name, domain] : domains) {
        const std::string path = distribution + "." + name + "DOMAIN";
        auto *link = dynamic_cast<QX_ExternalBase *>(Lookup(path));
        if (link == nullptr)
            return path;
        Link(*link, domain);
    }
    return std::string();
}

int SetUp(const std::vector<QX_Type *> &objects, const std::vector<std::vector<Setting>> &groups,
          const std::function<bool(const Setting &)> &fix)
{
    bool fixed = true;
    std::vector<QX_Container *> containers;
    for (std::size_t k = 0; k < objects.size(); ++k) {
        // Groups beyond the last object are never read; fix(s) stands first in the test so that
        // later settings are still tried after a failure.
        if (k < groups.size())
            for (const Setting &s : groups[k])
                fixed = fix(s) && fixed;
        objects[k]->SetDims();
        if (auto *c = dynamic_cast<QX_Container *>(objects[k]))
            containers.push_back(c);
    }
    return fixed ? RunAssignments(containers, 1, 0, 10) : -1;
}

}  // namespace zidaza
