// A distribution over one domain per direction (X, Y, Z), set up as the host
// sets it up: the user's values fixed, links, SetDims, assignments until they
// settle.  The programs of bench/ run its equation passes.
#pragma once

#include "distributions/distribution.h"
#include "standin.h"

#include <cstdio>
#include <string>
#include <vector>

namespace qxbench {

// The user's values of one domain.
struct DomainSettings {
    std::string method;
    int sections = 1;
    std::string spacing;   // SPACINGPREFERENCE
    std::string spacing2;  // SPACINGPREFERENCE of section 2, with two sections
    int order = 2;         // HIGHESTORDERDERIVATIVE
};

class DistributionModel {
public:
    DistributionModel(const std::vector<DomainSettings> &dirs, const std::string &integrals)
    {
        static const char *const names[] = {"X", "Y", "Z"};
        zidaza::Reset();
        if (dirs.size() == 1)
            m_D = new QX_DISTRIBUTION1D(true);
        else if (dirs.size() == 2)
            m_D = new QX_DISTRIBUTION2D(true);
        else
            m_D = new QX_DISTRIBUTION3D(true);
        zidaza::Name(m_D, "D");
        std::vector<QX_Container *> all;
        for (std::size_t k = 0; k < dirs.size(); ++k) {
            const DomainSettings &dir = dirs[k];
            auto *x = new QX_DOMAIN(true);
            const std::string name = names[k];
            zidaza::Name(x, name.c_str());
            zidaza::Link(*static_cast<QX_ExternalBase *>(zidaza::Lookup("D." + name + "DOMAIN")), x);
            Fix(name + ".DISCRETIZATIONMETHOD", dir.method);
            Fix(name + ".NUMSECTIONS", std::to_string(dir.sections));
            Fix(name + ".SPACINGPREFERENCE", dir.spacing);
            if (dir.sections > 1)
                Fix(name + ".SECTION(2).SPACINGPREFERENCE", dir.spacing2);
            Fix(name + ".HIGHESTORDERDERIVATIVE", std::to_string(dir.order));
            x->SetDims();
            all.push_back(x);
            m_Domains.push_back(x);
        }
        Fix("D.INTEGRALS", integrals);
        m_D->SetDims();
        all.push_back(m_D);
        if (m_Ok)
            zidaza::RunAssignments(all, 1, 0, 10);
        zidaza::ClearLogs();
    }

    ~DistributionModel()
    {
        zidaza::Forget(m_D);
        delete m_D;
        for (QX_DOMAIN *x : m_Domains) {
            zidaza::Forget(x);
            delete x;
        }
        zidaza::Reset();
    }

    DistributionModel(const DistributionModel &) = delete;
    DistributionModel &operator=(const DistributionModel &) = delete;

    QX_ModelType &Distribution() { return *m_D; }
    // Every value was fixed as asked.
    bool Ok() const { return m_Ok; }

private:
    void Fix(const std::string &path, const std::string &value)
    {
        if (zidaza::Fix(path, value))
            return;
        std::fprintf(stderr, "cannot fix %s = %s\n", path.c_str(), value.c_str());
        m_Ok = false;
    }

    QX_ModelType *m_D = nullptr;
    std::vector<QX_DOMAIN *> m_Domains;
    bool m_Ok = true;
};

}  // namespace qxbench
