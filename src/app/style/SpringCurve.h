#pragma once

// A damped spring that carries a value from 0 to 1, given as the response (the period of the
// undamped spring, in seconds) and the damping fraction (1 is critical). Below 1 it overshoots a
// little and settles.
namespace wendlark {

class SpringCurve {
public:
    constexpr SpringCurve(double response, double dampingFraction)
        : m_response(response)
        , m_damping(dampingFraction)
    {
    }

    double response() const { return m_response; }
    double dampingFraction() const { return m_damping; }

    // Where the value is `seconds` after the start.
    double valueAt(double seconds) const;
    // When the motion stays within `tolerance` of 1 from then on.
    double settleSeconds(double tolerance = 0.001) const;

private:
    double m_response;
    double m_damping;
};

} // namespace wendlark
