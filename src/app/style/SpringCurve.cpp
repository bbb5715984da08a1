#include "style/SpringCurve.h"

#include <algorithm>
#include <cmath>

namespace wendlark {

double SpringCurve::valueAt(double seconds) const
{
    if (seconds <= 0)
        return 0;
    const double omega = 2 * M_PI / m_response;
    const double zeta = std::clamp(m_damping, 0.0, 1.0);
    const double decay = std::exp(-zeta * omega * seconds);
    if (zeta >= 1)
        return 1 - decay * (1 + omega * seconds);
    const double omegaD = omega * std::sqrt(1 - zeta * zeta);
    return 1 - decay * (std::cos(omegaD * seconds) + zeta * omega / omegaD * std::sin(omegaD * seconds));
}

double SpringCurve::settleSeconds(double tolerance) const
{
    const double omega = 2 * M_PI / m_response;
    const double zeta = std::clamp(m_damping, 0.01, 1.0);
    // The envelope of the oscillation bounds the distance from 1; the critical case has a
    // polynomial factor that one extra time constant covers.
    const double envelope = 1 / std::sqrt(std::max(1e-9, 1 - zeta * zeta));
    double t = std::log(std::min(envelope, 1e6) / tolerance) / (zeta * omega);
    if (zeta >= 1)
        t += 1 / omega * std::log(1 / tolerance);
    return t;
}

} // namespace wendlark
