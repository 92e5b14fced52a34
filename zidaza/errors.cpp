// The host's reports of misuse and of the requests it cannot serve, in one
// place: the operations that meet them only hand over what they met.

#include "hoststate.h"

#include <string>

namespace zidaza {
namespace detail {

void HostError(const std::string &message) { S().hostErrors.push_back(message); }

void Refuse(const std::string &message) { throw HostFailure(message); }

void PassError(std::vector<std::string> &errors, std::string_view message) { errors.emplace_back(message); }

void MisplacedToken(ExpressionPass &x, int equation)
{
    PassError(x.errors, "term or operator for equation " + std::to_string(equation) +
                            (x.equations.empty() ? ", none declared"
                                                 : ", last declared is " + std::to_string(x.equations.back().index)));
}

void JacobianBufferError(ExpressionPass &x, bool missing, int equation)
{
    PassError(x.errors, missing ? "variable term for equation " + std::to_string(equation) + " without Jacobian buffers"
                                : "Jacobian buffer overflow at equation " + std::to_string(equation));
}

}  // namespace detail
}  // namespace zidaza
