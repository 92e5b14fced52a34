#include "model_setup.h"

namespace zidaza {

std::string LinkDomains(const std::string &distribution,
                        const std::vector<std::pair<std::string, QX_Type *>> &domains) {
    for (const auto &[name, domain] : domains) {
        const std::string path = distribution + "." + name + "DOMAIN";
        auto *link = dynamic_cast<QX_ExternalBase *>(Lookup(path));
        if (link == nullptr)
            return path;
        Link(*link, domain);
    }
    return std::string();
}

int SetUp(const std::vector<QX_Type *> &objects, const std::vector<Setting> &values,
          const std::function<bool(const Setting &)> &fix) {
    bool fixed = true;
    for (const Setting &s : values)
        fixed = fix(s) && fixed;
    std::vector<QX_Container *> containers;
    for (QX_Type *object : objects) {
        object->SetDims();
        if (auto *c = dynamic_cast<QX_Container *>(object))
            containers.push_back(c);
    }
    return fixed ? RunAssignments(containers, 1, 0, 10) : -1;
}

}  // namespace zidaza
