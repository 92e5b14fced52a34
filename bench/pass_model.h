// A distribution over one domain per direction (X, Y, Z), set up as the host
// sets it up (model_setup.h): links, the user's values fixed, SetDims,
// assignments until they settle.  The programs of bench/ run its equation passes.
#pragma once

#include "distributions/distribution.h"
#include "model_setup.h"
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
        std::vector<std::pair<std::string, QX_Type *>> domains;
        std::vector<std::vector<zidaza::Setting>> values;  // each object's, fixed before its SetDims
        for (std::size_t k = 0; k < dirs.size(); ++k) {
            const DomainSettings &dir = dirs[k];
            const std::string name = names[k];
            auto *x = new QX_DOMAIN(true);
            zidaza::Name(x, name.c_str());
            m_Domains.push_back(x);
            domains.emplace_back(name, x);
            values.push_back({{name + ".DISCRETIZATIONMETHOD", dir.method},
                              {name + ".NUMSECTIONS", std::to_string(dir.sections)},
                              {name + ".SPACINGPREFERENCE", dir.spacing}});
            if (dir.sections > 1)
                values.back().push_back({name + ".SECTION(2).SPACINGPREFERENCE", dir.spacing2});
            values.back().push_back({name + ".HIGHESTORDERDERIVATIVE", std::to_string(dir.order)});
        }
        values.push_back({{"D.INTEGRALS", integrals}});
        const std::string missing = zidaza::LinkDomains("D", domains);
        if (!missing.empty()) {
            std::fprintf(stderr, "no link %s\n", missing.c_str());
            m_Ok = false;
        }
        std::vector<QX_Type *> objects(m_Domains.begin(), m_Domains.end());
        objects.push_back(m_D);
        if (m_Ok)
            m_Ok = zidaza::SetUp(objects, values, [](const zidaza::Setting &s) { return Fix(s); }) >= 0;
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
    static bool Fix(const zidaza::Setting &s)
    {
        if (zidaza::Fix(s.path, s.value))
            return true;
        std::fprintf(stderr, "cannot fix %s = %s\n", s.path.c_str(), s.value.c_str());
        return false;
    }

    QX_ModelType *m_D = nullptr;
    std::vector<QX_DOMAIN *> m_Domains;
    bool m_Ok = true;
};

}  // namespace qxbench
